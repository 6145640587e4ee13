// The help window: the manual of Standlift.chm with its contents tree, its index, a search
// over the topics' text, back and forward, and the pages with their links and pictures.
#pragma once

#include <QWidget>

#include <string>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace lecterna {

class HelpBrowser;
class HelpFile;

class THelpWindow final : public QWidget {
    Q_OBJECT

public:
    // The window reads `file`, which must outlive it.
    explicit THelpWindow(const HelpFile& file, QWidget* parent = nullptr);

    // Shows the topic at `path` ("/main.html"); false, showing nothing new, when the file
    // has no readable topic there.
    bool ShowTopicPath(const std::string& path);
    // The object path of the page shown, without a "#" part.
    std::string CurrentPath() const;
    // Runs the search, as the Search button does, and shows the hits.
    void Search(const QString& query);

private:
    void BuildContents();
    void BuildIndex();
    void ContentsTreeClick(QTreeWidgetItem* item);
    void IndexFilterChange(const QString& text);
    void IndexListOpen(QListWidgetItem* item);
    void SearchResultOpen(QListWidgetItem* item);
    void TopicChanged(const QUrl& url);
    void TopicViewAnchorClick(const QUrl& link);

    const HelpFile& FFile;
    QString FSearchWord;  // the first word of the last search, found on the page it opens

    QToolButton* BackBtn = nullptr;
    QToolButton* ForwardBtn = nullptr;
    QTabWidget* NavigationTabs = nullptr;
    QTreeWidget* ContentsTree = nullptr;
    QLineEdit* IndexData = nullptr;
    QListWidget* IndexList = nullptr;
    QLineEdit* SearchData = nullptr;
    QPushButton* SearchBtn = nullptr;
    QListWidget* SearchResultList = nullptr;
    HelpBrowser* TopicView = nullptr;
};

}  // namespace lecterna

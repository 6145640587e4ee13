// The page view of the help window: an HTML browser whose pages, style sheets and pictures
// come out of the help file. Addresses inside the file are "chm:" URLs with the object's
// path; the help window decides where a clicked link goes.
#pragma once

#include <QTextBrowser>

namespace lecterna {

class HelpFile;

class HelpBrowser final : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpBrowser(const HelpFile& file, QWidget* parent = nullptr);

    static QUrl UrlOfPath(const std::string& path);
    // The object path of a "chm:" URL, empty for any other.
    static std::string PathOfUrl(const QUrl& url);

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    // The page view was painted (the help window's first topic is on the screen).
    void Painted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const HelpFile& FFile;
};

}  // namespace lecterna

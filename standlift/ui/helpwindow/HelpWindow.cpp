// The help window's wiring: navigation panes on the left, the page on the right. The page
// view keeps the history; the contents tree follows the page shown.
#include "helpwindow/HelpWindow.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "art/ProgramArt.h"
#include "help/HelpFile.h"
#include "helpwindow/HelpBrowser.h"

namespace lecterna {

namespace {

// Item data role that carries a topic's object path on contents items, index items and search
// hits; index items also keep their bare keyword one role above it.
constexpr int kPathRole = Qt::UserRole;

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Cuts at the first "#": "/a.html#top" gives "/a.html", and a path without "#" comes back whole,
// since find returns npos and substr(0, npos) keeps everything.
std::string WithoutFragment(const std::string& path) { return path.substr(0, path.find('#')); }

// Copies the contents entries depth first, in file order: entries of the top call become top-level
// items of `tree`, and each entry's children go under its own item, so a heading without a path
// still holds its subtree.
void AddContents(const std::vector<HelpContentsEntry>& entries, QTreeWidgetItem* parent, QTreeWidget* tree) {
    for (const HelpContentsEntry& entry : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, FromUtf8(entry.Name));
        item->setData(0, kPathRole, FromUtf8(entry.Path));
        AddContents(entry.Children, item, tree);
    }
}

}  // namespace

// On top, as the database and run order windows are: F1 in one of them must not open its
// topic behind it.
THelpWindow::THelpWindow(const HelpFile& file, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), FFile(file) {
    setObjectName(QStringLiteral("HelpWindow"));
    // A help file without a title of its own still gives the window a name.
    setWindowTitle(file.Title().empty() ? QStringLiteral("Standlift Help") : FromUtf8(file.Title()));
    setWindowIcon(ProgramIcon());
    // Centred on the screen at its first showing, and never larger than the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The design size shrinks to nine tenths of the free screen area when that is smaller: a
        // 1280x720 area keeps 860x600, an 800x600 area gives 720x540.
        const QSize size = QSize(860, 600).boundedTo(area.size() * 9 / 10);
        // alignedRect centres the size inside the available area, which keeps the window clear of
        // task bars.
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
    }

    BackBtn = new QToolButton(this);
    BackBtn->setObjectName(QStringLiteral("BackBtn"));
    BackBtn->setText(QStringLiteral("Back"));
    BackBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    BackBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BackBtn->setToolTip(QStringLiteral("Back (Alt+Left)"));
    ForwardBtn = new QToolButton(this);
    ForwardBtn->setObjectName(QStringLiteral("ForwardBtn"));
    ForwardBtn->setText(QStringLiteral("Forward"));
    ForwardBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    ForwardBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ForwardBtn->setToolTip(QStringLiteral("Forward (Alt+Right)"));

    ContentsTree = new QTreeWidget(this);
    ContentsTree->setObjectName(QStringLiteral("ContentsTree"));
    ContentsTree->setHeaderHidden(true);

    auto* indexPane = new QWidget(this);
    IndexData = new QLineEdit(indexPane);
    IndexData->setObjectName(QStringLiteral("IndexData"));
    IndexData->setPlaceholderText(QStringLiteral("Type a keyword"));
    IndexList = new QListWidget(indexPane);
    IndexList->setObjectName(QStringLiteral("IndexList"));
    auto* indexLayout = new QVBoxLayout(indexPane);
    indexLayout->setContentsMargins(4, 4, 4, 4);
    indexLayout->addWidget(IndexData);
    indexLayout->addWidget(IndexList);

    auto* searchPane = new QWidget(this);
    SearchData = new QLineEdit(searchPane);
    SearchData->setObjectName(QStringLiteral("SearchData"));
    SearchData->setPlaceholderText(QStringLiteral("Words to find"));
    SearchBtn = new QPushButton(QStringLiteral("Search"), searchPane);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    SearchResultList = new QListWidget(searchPane);
    SearchResultList->setObjectName(QStringLiteral("SearchResultList"));
    auto* searchRow = new QHBoxLayout();
    searchRow->addWidget(SearchData);
    searchRow->addWidget(SearchBtn);
    auto* searchLayout = new QVBoxLayout(searchPane);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(SearchResultList);

    // The tab order matters: Search() switches to index 2, which must stay the Search pane.
    NavigationTabs = new QTabWidget(this);
    NavigationTabs->setObjectName(QStringLiteral("NavigationTabs"));
    NavigationTabs->addTab(ContentsTree, QStringLiteral("Contents"));
    NavigationTabs->addTab(indexPane, QStringLiteral("Index"));
    NavigationTabs->addTab(searchPane, QStringLiteral("Search"));

    // The page view reads its pages, style sheets and pictures from the same file as the window,
    // so the file must outlive both.
    TopicView = new HelpBrowser(file, this);
    TopicView->setObjectName(QStringLiteral("TopicView"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(NavigationTabs);
    splitter->addWidget(TopicView);
    splitter->setStretchFactor(1, 1);
    // 250 + 610 splits the 860 pixel design width; stretch factor 1 gives any extra width to the
    // page.
    splitter->setSizes({250, 610});

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(BackBtn);
    buttons->addWidget(ForwardBtn);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    // Both panes are filled once from the file here and never rebuilt while the window lives.
    BuildContents();
    BuildIndex();

    // Back and Forward start disabled; the browser's backwardAvailable and forwardAvailable
    // signals enable them once it has a history.
    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);
    connect(BackBtn, &QToolButton::clicked, TopicView, &QTextBrowser::backward);
    connect(ForwardBtn, &QToolButton::clicked, TopicView, &QTextBrowser::forward);
    connect(TopicView, &QTextBrowser::backwardAvailable, BackBtn, &QWidget::setEnabled);
    connect(TopicView, &QTextBrowser::forwardAvailable, ForwardBtn, &QWidget::setEnabled);
    // sourceChanged also fires on Back, Forward and followed links, so the contents tree follows
    // every page change, not only clicks in the tree.
    connect(TopicView, &QTextBrowser::sourceChanged, this, &THelpWindow::TopicChanged);
    // The browser does not follow links itself, so every clicked link reaches
    // TopicViewAnchorClick.
    connect(TopicView, &QTextBrowser::anchorClicked, this, &THelpWindow::TopicViewAnchorClick);
    // Window-wide shortcuts: Alt+Left and Alt+Right work whichever pane has the focus.
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(back, &QShortcut::activated, TopicView, &QTextBrowser::backward);
    auto* forward = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(forward, &QShortcut::activated, TopicView, &QTextBrowser::forward);

    // A click and an activation (Enter or double-click) open the same topic.
    connect(ContentsTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ContentsTreeClick(item); });
    connect(ContentsTree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { ContentsTreeClick(item); });
    connect(IndexData, &QLineEdit::textChanged, this, &THelpWindow::IndexFilterChange);
    // Enter in the keyword box opens the item that IndexFilterChange last selected; with no
    // current item, IndexListOpen gets null and does nothing.
    connect(IndexData, &QLineEdit::returnPressed, this, [this] { IndexListOpen(IndexList->currentItem()); });
    connect(IndexList, &QListWidget::itemActivated, this, &THelpWindow::IndexListOpen);
    connect(IndexList, &QListWidget::itemClicked, this, &THelpWindow::IndexListOpen);
    connect(SearchBtn, &QPushButton::clicked, this, [this] { Search(SearchData->text()); });
    connect(SearchData, &QLineEdit::returnPressed, this, [this] { Search(SearchData->text()); });
    connect(SearchResultList, &QListWidget::itemActivated, this, &THelpWindow::SearchResultOpen);
    connect(SearchResultList, &QListWidget::itemClicked, this, &THelpWindow::SearchResultOpen);
}

void THelpWindow::BuildContents() {
    AddContents(FFile.Contents(), nullptr, ContentsTree);
    // Every branch starts open, so the whole table of contents is visible.
    ContentsTree->expandAll();
}

void THelpWindow::BuildIndex() {
    for (const HelpIndexEntry& entry : FFile.Index()) {
        // Four spaces of indent per index level (level 2 gets eight), then the keyword; the topic
        // title follows an en dash only when it is there and differs from the keyword.
        QString text = QString(entry.Level * 4, QLatin1Char(' ')) + FromUtf8(entry.Keyword);
        if (!entry.Title.empty() && entry.Title != entry.Keyword)
            text += QStringLiteral(" \u2013 ") + FromUtf8(entry.Title);
        auto* item = new QListWidgetItem(text, IndexList);
        item->setData(kPathRole, FromUtf8(entry.Path));
        // The bare keyword is kept apart from the shown text, so the filter compares keywords
        // only, without the indent or the title.
        item->setData(Qt::UserRole + 1, FromUtf8(entry.Keyword));
    }
}

bool THelpWindow::ShowTopicPath(const std::string& path) {
    // The topic is read once before the page changes, so an unreadable path returns false and
    // leaves the current page and the history untouched.
    if (!FFile.Read(path)) return false;
    TopicView->setSource(HelpBrowser::UrlOfPath(path));
    return true;
}

// PathOfUrl takes the URL's path part only; a page that is not a "chm:" address gives an empty
// string.
std::string THelpWindow::CurrentPath() const { return HelpBrowser::PathOfUrl(TopicView->source()); }

void THelpWindow::Search(const QString& query) {
    // The query goes into the box, so a search started from code looks as if it were typed.
    SearchData->setText(query);
    NavigationTabs->setCurrentIndex(2);
    SearchResultList->clear();
    // Earlier hits are cleared first, and the file's search returns the hits that are listed,
    // titled by the path when a topic has no title.
    const std::vector<HelpSearchHit> hits = FFile.Search(query.toStdString());
    for (const HelpSearchHit& hit : hits) {
        const QString title = hit.Title.empty() ? FromUtf8(hit.Path) : FromUtf8(hit.Title);
        auto* item = new QListWidgetItem(title, SearchResultList);
        item->setData(kPathRole, FromUtf8(hit.Path));
    }
    if (hits.empty()) {
        // The placeholder has no flags and no path, so clicking or activating it opens nothing.
        auto* none = new QListWidgetItem(QStringLiteral("No topic holds every word."), SearchResultList);
        none->setFlags(Qt::NoItemFlags);
    }
    // Only the first word is remembered for marking on the opened page: "lift speed" keeps "lift",
    // and an empty or all-space query keeps an empty string, which marks nothing.
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    FSearchWord = words.isEmpty() ? QString() : words.front();
}

void THelpWindow::TopicViewAnchorClick(const QUrl& link) {
    // Links inside the file open here, with history; any other address goes to the desktop.
    const QUrl url = link.isRelative() ? TopicView->source().resolved(link) : link;
    if (HelpBrowser::PathOfUrl(url).empty()) {
        QDesktopServices::openUrl(url);
        return;
    }
    // setSource on the browser adds the page to the Back history.
    TopicView->setSource(url);
}

void THelpWindow::ContentsTreeClick(QTreeWidgetItem* item) {
    if (!item) return;
    // A contents entry without a path opens nothing; a failed read also leaves the page as it was.
    const std::string path = item->data(0, kPathRole).toString().toStdString();
    if (!path.empty()) ShowTopicPath(path);
}

void THelpWindow::IndexFilterChange(const QString& text) {
    // The list jumps to the first keyword that begins with what was typed.
    const QString wanted = text.trimmed();
    for (int row = 0; row < IndexList->count(); ++row) {
        const QString keyword = IndexList->item(row)->data(Qt::UserRole + 1).toString();
        // The first row in list order whose keyword begins with the typed text wins, regardless of
        // case; when nothing matches, the selection stays where it was.
        if (keyword.startsWith(wanted, Qt::CaseInsensitive)) {
            IndexList->setCurrentRow(row);
            IndexList->scrollToItem(IndexList->item(row), QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void THelpWindow::IndexListOpen(QListWidgetItem* item) {
    if (!item) return;
    const std::string path = item->data(kPathRole).toString().toStdString();
    if (!path.empty()) ShowTopicPath(path);
}

void THelpWindow::SearchResultOpen(QListWidgetItem* item) {
    if (!item) return;
    const std::string path = item->data(kPathRole).toString().toStdString();
    // Nothing is marked when the topic does not open, so the search word is only looked for on the
    // page the hit shows.
    if (path.empty() || !ShowTopicPath(path)) return;
    // QTextBrowser::find selects the first place on the new page where the remembered search word
    // appears; no case flag is passed, so case is ignored.
    if (!FSearchWord.isEmpty()) TopicView->find(FSearchWord);
}

void THelpWindow::TopicChanged(const QUrl& url) {
    // The contents tree marks the page shown, when it lists that page. The browser tells the
    // new address before source() returns it.
    const std::string page = WithoutFragment(HelpBrowser::PathOfUrl(url));
    // The first matching item in the tree's top-down order becomes current; a page the contents do
    // not list leaves the previous item marked.
    for (QTreeWidgetItemIterator it(ContentsTree); *it; ++it) {
        if (WithoutFragment((*it)->data(0, kPathRole).toString().toStdString()) == page) {
            ContentsTree->setCurrentItem(*it);
            return;
        }
    }
}

}  // namespace lecterna

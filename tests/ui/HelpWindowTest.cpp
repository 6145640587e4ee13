// The help window over the Standlift.chm the build compiles: contents, links with back and
// forward, pictures, index and search; and the help desk behind the Help buttons and F1:
// topics by context number, and a clear error for a missing or damaged help file.
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "ScriptedPrompt.h"
#include "TempFolder.h"
#include "help/HelpFile.h"
#include "helpwindow/HelpBrowser.h"
#include "helpwindow/HelpDesk.h"
#include "helpwindow/HelpWindow.h"

namespace lecterna {

namespace {

// The path of the help file the build produced, fixed at compile time by STANDLIFT_CHM; every test
// reads this same file, and the help desk tests copy it into a temporary folder.
constexpr char kBuiltHelpFile[] = STANDLIFT_CHM;

// Looks a control up by object name anywhere below the window; a missing name ends the whole run
// with qFatal instead of failing one check, so a renamed control shows at once.
template <typename T>
T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control) qFatal("no control %s", name);
    return control;
}

// Searches every level of the tree for an item whose text matches the name exactly and returns the
// first one found, or null when none matches, which the callers check with QVERIFY before they use
// it.
QTreeWidgetItem* ContentsItem(QTreeWidget& tree, const QString& name) {
    const QList<QTreeWidgetItem*> found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

}  // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT

private:
    // The help file is opened once in initTestCase and owned by the test object; each test builds
    // its own THelpWindow over it, so all the windows read the same opened file.
    std::unique_ptr<HelpFile> FFile;

private slots:
    // Runs before any test. If the built file cannot be opened, the failure carries the reader's
    // error text and the tests below do not run.
    void initTestCase() {
        HelpOpenResult opened = HelpFile::Open(kBuiltHelpFile);
        QVERIFY2(opened.File, opened.Error.c_str());
        FFile = std::move(opened.File);
    }

    void ContentsTreeShowsTheTopics() {
        THelpWindow window(*FFile);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Standlift Help"));
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);  // above the on-top database window
        auto* tree = Control<QTreeWidget>(window, "ContentsTree");
        // Seven top-level headings, and four pages under Windows, are what the built file holds;
        // these numbers follow the file the build compiles.
        QCOMPARE(tree->topLevelItemCount(), 7);
        QTreeWidgetItem* windows = ContentsItem(*tree, QStringLiteral("Windows"));
        QVERIFY(windows && windows->childCount() == 4);

        QTreeWidgetItem* database = ContentsItem(*tree, QStringLiteral("The database window"));
        QVERIFY(database);
        // The item is scrolled into view first so that its rectangle lies inside the viewport and
        // the click lands on it.
        tree->scrollToItem(database);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(database).center());
        QCOMPARE(window.CurrentPath(), std::string("/database.html"));
        auto* view = Control<QTextBrowser>(window, "TopicView");
        QVERIFY(view->toPlainText().contains(QStringLiteral("The database holds 500 presets")));
        // A heading without a page shows nothing new.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(windows).center());
        QCOMPARE(window.CurrentPath(), std::string("/database.html"));
        // The tree marks the page shown, however it was reached.
        QVERIFY(window.ShowTopicPath("/troubleshooting.html"));
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Troubleshooting"));
    }

    // A link followed from the keyboard as an operator would, then Back and Forward.
    void LinksBackAndForward() {
        THelpWindow window(*FFile);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* back = Control<QToolButton>(window, "BackBtn");
        auto* forward = Control<QToolButton>(window, "ForwardBtn");
        QVERIFY(window.ShowTopicPath("/index.html"));
        // On the first page shown there is no history yet, so both history buttons start disabled.
        QVERIFY(!back->isEnabled());
        QVERIFY(!forward->isEnabled());

        auto* view = Control<QTextBrowser>(window, "TopicView");
        view->setFocus();
        // Tab moves the keyboard focus to the first link and Return follows it; the history then
        // has one page behind, which enables Back.
        QTest::keyClick(view, Qt::Key_Tab);  // the first link on the page: the main window
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(window.CurrentPath(), std::string("/main.html"));
        QVERIFY(back->isEnabled());

        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(window.CurrentPath(), std::string("/index.html"));
        QVERIFY(forward->isEnabled());
        QTest::mouseClick(forward, Qt::LeftButton);
        QCOMPARE(window.CurrentPath(), std::string("/main.html"));
        // Alt+Left in the topic view steps back just as the Back button does, from /main.html to
        // /index.html.
        QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(window.CurrentPath(), std::string("/index.html"));
    }

    void PicturesAndStyleComeFromTheFile() {
        THelpWindow window(*FFile);
        window.show();
        QVERIFY(window.ShowTopicPath("/main.html"));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The topic view is taken as HelpBrowser so that its loadResource can be called directly;
        // the relative name is looked up in the help file, and the bytes must decode as a 480 by
        // 330 image.
        auto* view = Control<HelpBrowser>(window, "TopicView");
        const QVariant picture =
            view->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("art/manual-stand.png")));
        QImage image;
        QVERIFY(image.loadFromData(picture.toByteArray()));
        QCOMPARE(image.size(), QSize(480, 330));
        // The page's layout asked for the picture and holds it.
        const QVariant held =
            view->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("chm:/art/manual-stand.png")));
        QVERIFY(held.isValid());
        const QString css =
            view->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("manual.css"))).toString();
        QVERIFY(css.contains(QStringLiteral("h1")));
        // A link to a page the file lacks shows a page that says so, not an empty view.
        const QString missing =
            view->loadResource(QTextDocument::HtmlResource, QUrl(QStringLiteral("nowhere.html"))).toString();
        QVERIFY(missing.contains(QStringLiteral("Topic not found")));
        QVERIFY(missing.contains(QStringLiteral("/nowhere.html")));
        // Asking for the missing page directly returns false and leaves the page that was already
        // shown.
        QVERIFY(!window.ShowTopicPath("/nowhere.html"));
        QCOMPARE(window.CurrentPath(), std::string("/main.html"));
    }

    void IndexLeadsToItsTopic() {
        THelpWindow window(*FFile);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* list = Control<QListWidget>(window, "IndexList");
        // The list has one row for each entry in the file's index, so the count is compared with
        // the file itself rather than with a fixed number.
        QCOMPARE(list->count(), static_cast<int>(FFile->Index().size()));
        auto* keyword = Control<QLineEdit>(window, "IndexData");
        // Each typed letter moves the selection in the list; after "dial" the current row is
        // "dialout group", and Return in the keyword field opens that entry's topic.
        QTest::keyClicks(keyword, QStringLiteral("dial"));
        QVERIFY(list->currentItem());
        QCOMPARE(list->currentItem()->text(), QStringLiteral("dialout group"));
        QTest::keyClick(keyword, Qt::Key_Return);
        QCOMPARE(window.CurrentPath(), std::string("/troubleshooting.html"));
    }

    void SearchListsTopicsAndOpensThem() {
        THelpWindow window(*FFile);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* words = Control<QLineEdit>(window, "SearchData");
        auto* results = Control<QListWidget>(window, "SearchResultList");
        // Both words go in together and the Search button runs the search; the first result must
        // be the rehearsal topic's title, and clicking that row opens its page.
        words->setText(QStringLiteral("simulator --silent"));
        QTest::mouseClick(Control<QWidget>(window, "SearchBtn"), Qt::LeftButton);
        QVERIFY(results->count() >= 1);
        QCOMPARE(results->item(0)->text(), QStringLiteral("Rehearsing with the stand simulator"));
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualItemRect(results->item(0)).center());
        QCOMPARE(window.CurrentPath(), std::string("/rehearsal.html"));
        // The word searched for is found on the page.
        QVERIFY(Control<QTextBrowser>(window, "TopicView")
                    ->textCursor()
                    .selectedText()
                    .compare(QStringLiteral("simulator"), Qt::CaseInsensitive) == 0);

        // The search can also be called directly instead of through the button; these words give
        // exactly one row, and that row is disabled.
        window.Search(QStringLiteral("dialout glass"));
        QCOMPARE(results->count(), 1);
        QVERIFY(!(results->item(0)->flags() & Qt::ItemIsEnabled));  // "no topic" line, not a topic
    }

    // The help desk opens the window at the topic of each window's context number.
    void ContextNumbersOpenTheirTopics() {
        // The temporary folder stands for the program's folder; the HelpDesk is given its path
        // with a trailing slash and looks for the help file there.
        test::TempFolder exe;
        // The name is compared without regard to case, as at start-up.
        std::filesystem::copy_file(kBuiltHelpFile, exe.Path() + "/standlift.CHM");
        test::ScriptedPrompt prompt;
        // A reference to the prompt's error list, so each check sees every error reported up to
        // that point.
        const std::vector<std::string>& errors = prompt.Errors;
        HelpDesk desk(exe.Path() + "/", prompt);
        QVERIFY(desk.Window() == nullptr);  // nothing is read before help is asked for
        const std::pair<int, const char*> topics[] = {
            {10, "/main.html"}, {20, "/database.html"}, {30, "/runorder.html"}};
        // For each context number in turn, the request must succeed and leave the window visible
        // on that number's page.
        for (const auto& [number, path] : topics) {
            QVERIFY(desk.ShowContext(number));
            QVERIFY(desk.Window() && desk.Window()->isVisible());
            QCOMPARE(desk.Window()->CurrentPath(), std::string(path));
        }
        QVERIFY(errors.empty());

        // An unknown number returns false, reports exactly one error that names the number, and
        // leaves the window on the last page shown, /runorder.html.
        QVERIFY(!desk.ShowContext(99));
        QCOMPARE(errors.size(), std::size_t(1));
        QVERIFY(errors[0].find("no topic for context number 99") != std::string::npos);
        QCOMPARE(desk.Window()->CurrentPath(), std::string("/runorder.html"));
    }

    void MissingOrDamagedHelpFileIsAnErrorNotAnEmptyWindow() {
        test::TempFolder exe;
        test::ScriptedPrompt prompt;
        const std::vector<std::string>& errors = prompt.Errors;
        // No help file is put in the folder, so the first request must fail with the
        // does-not-exist message and create no window.
        HelpDesk desk(exe.Path() + "/", prompt);

        QVERIFY(!desk.ShowContext(10));
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0], "Unable to read the help file " + exe.Path() + "/Standlift.chm: the file does not exist.");
        QVERIFY(desk.Window() == nullptr);

        // 3000 bytes of one repeated value make a file that exists but is no compiled help file;
        // this gives the second message and still no window.
        std::ofstream(exe.Path() + "/Standlift.chm", std::ios::binary) << std::string(3000, '\x5A');
        QVERIFY(!desk.ShowContext(20));
        QCOMPARE(errors.size(), std::size_t(2));
        QCOMPARE(errors[1],
                 "Unable to read the help file " + exe.Path() + "/Standlift.chm: it is not a compiled HTML help file.");
        QVERIFY(desk.Window() == nullptr);

        // Once the file is put right, the next request opens it.
        std::filesystem::copy_file(kBuiltHelpFile, exe.Path() + "/Standlift.chm",
                                   std::filesystem::copy_options::overwrite_existing);
        QVERIFY(desk.ShowContext(30));
        QCOMPARE(desk.Window()->CurrentPath(), std::string("/runorder.html"));
        // The request that succeeds adds no error, so the count stays at the two from the failed
        // requests; a failed read is not remembered from one request to the next.
        QCOMPARE(errors.size(), std::size_t(2));
    }
};

}  // namespace lecterna

QTEST_MAIN(lecterna::HelpWindowTest)
#include "HelpWindowTest.moc"

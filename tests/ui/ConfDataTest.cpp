// Window tests of the database window: its controls and places, the settings it reads and
// writes back, the caption, column fitting, and every button and the Delete key with
// scripted message boxes and file dialogs; a take runs from a real poll step.
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <optional>

#include "TempFolder.h"
#include "presets/PresetDatabase.h"
#include "shell/SettingLimits.h"
#include "stands/Protocol.h"
#include "ui/ConfDataRig.h"
#include "ui/CycleRig.h"

using namespace lecterna;
using lecterna::test::ConfDataRig;

namespace {

// Finds a descendant of the window by object name and type, searching recursively. It returns null
// when no such child exists, so callers check the result or rely on the control being present.
template <typename T = QWidget>
T* Control(const QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// Presses the named tool button through its click(). A missing button fails the test here, but the
// QVERIFY2 only leaves this helper; the calling test keeps running without the click having
// happened.
void Click(const QWidget& window, const char* button) {
    QToolButton* b = Control<QToolButton>(window, button);
    QVERIFY2(b, button);
    b->click();
}

// Reads the preset name field's text. The field is dereferenced without a check, so the window
// must contain a line edit named SavePresetIdData.
QString NameField(const QWidget& window) { return Control<QLineEdit>(window, "SavePresetIdData")->text(); }

// Counts log entries that begin with the prefix. rfind(prefix, 0) can only match at position 0, so
// it tests for a prefix: an entry starting "display:target" counts, but one with that text further
// in does not. An empty prefix counts every entry.
int Count(const test::CallLog& log, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

// Builds a path for the name inside the temporary folder, converted to std::string for the
// database and dialog calls. The file itself is not created here.
std::string TempPath(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(QString::fromLatin1(name)).toStdString();
}

}  // namespace

// Each private slot runs as one test case in declaration order, on a fresh rig. A slot ending in
// _data feeds its rows to the slot of the same name without the suffix, which then runs once per
// row.
class TestConfData : public QObject {
    Q_OBJECT

private slots:
    // ---- controls and window ------------------------------------------------------------
    void controlsHaveTheirNamesPlacesCaptionsAndHints_data();
    void controlsHaveTheirNamesPlacesCaptionsAndHints();
    void windowIsAToolWindowAboveTheOthers();
    void gridShowsHeaderAndPresetRows();
    void captionIsTheDatabaseFileBaseName();
    void placeAndColumnsComeFromAndGoBackToTheSettings();
    void lastColumnTakesTheRestOfTheWidth();
    void storedNumbersAreHeldToWhatTheWindowCanHold();
    void creationLoadsPresetZeroIntoTheTargetFields();

    // ---- buttons ------------------------------------------------------------------------
    void storeAsksAndStoresTheShownHeights_data();
    void storeAsksAndStoresTheShownHeights();
    void storeCancelledOrWithoutRowChangesNothing();
    void takeRequestsTheTakeThatThePollStepRuns();
    void takeWithFewerStandsAndFromTheHeaderRow();
    void loadSetsTheTargetsOfAllEightStands();
    void loadPresetWritesLevelTextsWithoutMovingGlasses();
    void deleteButtonEmptiesTheSelectedPreset();
    void deleteKeyFollowsTheModifierTable_data();
    void deleteKeyFollowsTheModifierTable();
    void clearEmptiesEveryPresetButKeepsTheSelection();
    void retrieveReadsTheChosenFileOrAdoptsANewName();
    void saveWritesTheChosenFileWithoutAnOverwriteQuestion();
    void saveThatFailsIsShownAndKeepsTheOldName_data();
    void saveThatFailsIsShownAndKeepsTheOldName();
    void printAndHelpAreRequested();
    void selectionFromTheTeleprompterRequestsALinkTake();
};

// The preset buttons stand 40 pixels apart (164, 204, 244, 284), each 38 wide. After Del, which
// ends at 322, Retr starts at 336, leaving a wider gap before the four file buttons, which are
// again 40 apart.
void TestConfData::controlsHaveTheirNamesPlacesCaptionsAndHints_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("hint");
    QTest::newRow("LoadBtn") << "LoadBtn"
                             << "Load" << QRect(164, 8, 38, 25) << "Load the preset into the targets";
    QTest::newRow("StoreBtn") << "StoreBtn"
                              << "Store" << QRect(204, 8, 38, 25) << "Store the heights";
    QTest::newRow("TakeBtn") << "TakeBtn"
                             << "Take" << QRect(244, 8, 38, 25) << "Take the preset";
    QTest::newRow("DeleteBtn") << "DeleteBtn"
                               << "Del" << QRect(284, 8, 38, 25) << "Delete preset";
    QTest::newRow("RetrieveBtn") << "RetrieveBtn"
                                 << "Retr" << QRect(336, 8, 38, 25) << "Retrieve a database";
    QTest::newRow("SaveBtn") << "SaveBtn"
                             << "Save" << QRect(376, 8, 38, 25) << "Save the database";
    QTest::newRow("PrintBtn") << "PrintBtn"
                              << "Print" << QRect(416, 8, 38, 25) << "Print the database";
    QTest::newRow("ClearBtn") << "ClearBtn"
                              << "Clear" << QRect(456, 8, 38, 25) << "Clear the database";
}

// The button must be a direct child of DatabasePanel, not merely somewhere below the window. Its
// caption, exact geometry and tooltip must also match the row.
void TestConfData::controlsHaveTheirNamesPlacesCaptionsAndHints() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(QString, hint);
    ConfDataRig rig;
    auto* panel = Control<QWidget>(*rig.Screen, "DatabasePanel");
    QVERIFY(panel);
    auto* button = rig.Screen->findChild<QToolButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), panel);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->geometry(), place);
    QCOMPARE(button->toolTip(), hint);
}

// Only after the window is shown and exposed are the flags and laid-out geometries final. The
// panel is 41 high across the full 520 width, so the grid gets 300 − 41 = 259 pixels. It has no
// horizontal bar because the last column absorbs the remaining width. The vertical bar shows
// because 500 rows of 21 pixels are far taller than 259.
void TestConfData::windowIsAToolWindowAboveTheOthers() {
    ConfDataRig rig;
    rig.Screen->resize(520, 300);
    rig.Screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.Screen.get()));
    const Qt::WindowFlags flags = rig.Screen->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    auto* panel = Control<QWidget>(*rig.Screen, "DatabasePanel");
    QCOMPARE(panel->geometry(), QRect(0, 0, 520, 41));
    QCOMPARE(Control<QWidget>(*rig.Screen, "SavePresetIdData")->geometry(), QRect(8, 8, 153, 24));
    // The grid fills the rest of the window.
    QCOMPARE(rig.Grid()->geometry(), QRect(0, 41, 520, 259));
    QCOMPARE(rig.Grid()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(rig.Grid()->verticalScrollBar()->isVisible());
}

// The model has 501 rows. Row 0 repeats the headings as data and stays hidden; rows 1 to 500 hold
// presets 0 to 499. The ten columns are the number, the identifier and the heights of stands 1 to
// 8.
void TestConfData::gridShowsHeaderAndPresetRows() {
    ConfDataRig rig;
    QTableView* grid = rig.Grid();
    QAbstractItemModel* model = grid->model();
    QCOMPARE(model->rowCount(), 501);
    QCOMPARE(model->columnCount(), 10);
    const QStringList headings{"Num", "Identifier", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"};
    for (int c = 0; c < 10; ++c) {
        QCOMPARE(model->index(0, c).data().toString(), headings[c]);
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), headings[c]);
    }
    // Row r shows preset r − 1; the header row stays above the scrolling rows.
    QCOMPARE(model->index(3, 0).data().toString(), QStringLiteral("3"));
    // Row 3 holds preset 2. Its S1 height is in column 2 and its S8 height in column 9.
    QCOMPARE(model->index(3, 1).data().toString(), QStringLiteral("Eva Fors"));
    QCOMPARE(model->index(3, 2).data().toString(), QStringLiteral("21"));
    QCOMPARE(model->index(3, 9).data().toString(), QStringLiteral("28"));
    // The Num column shows the row number, which is the preset index plus one. A preset that was
    // never filled shows the name "No Name".
    QCOMPARE(model->index(500, 0).data().toString(), QStringLiteral("500"));
    QCOMPARE(model->index(500, 1).data().toString(), QStringLiteral("No Name"));
    QVERIFY(grid->isRowHidden(0));

    rig.Screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.Screen.get()));
    QVERIFY(grid->horizontalHeader()->isVisible());
    // The header row itself is 21 pixels tall.
    QCOMPARE(grid->horizontalHeader()->height(), 21);
    // 20-pixel cells with a grid line after each.
    QCOMPARE(grid->visualRect(model->index(1, 1)).height(), 20);
    QCOMPARE(grid->rowHeight(1), 21);
    // Rows select whole, one at a time, and cells cannot be edited in place. The height columns
    // can still be resized by the operator.
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(2), QHeaderView::Interactive);
}

// The caption is read anew from rig.Values each time SetDatabaseCaption runs. Only the folder and
// the last suffix are dropped, so "/tmp/other.file.ini" gives "other.file".
void TestConfData::captionIsTheDatabaseFileBaseName() {
    Settings settings;
    settings.DatabaseFileName = "/var/lib/Quorvex/Lecterna/Conference 2024.db";
    ConfDataRig rig(settings);
    QCOMPARE(rig.Screen->windowTitle(), QStringLiteral("Database: Conference 2024"));
    rig.Values.DatabaseFileName = "/tmp/other.file.ini";
    rig.Screen->SetDatabaseCaption();
    QCOMPARE(rig.Screen->windowTitle(), QStringLiteral("Database: other.file"));
}

void TestConfData::placeAndColumnsComeFromAndGoBackToTheSettings() {
    Settings settings;
    // The aggregate's first field is Top and the second is Left. That is why {60, 70, …} places
    // the window at x = 70, y = 60.
    settings.DatabaseWindow = WindowGeometry{60, 70, 560, 280, true};
    settings.DatabaseColumnWidths = {25, 120, 26, 27, 28, 29, 30, 31, 32};
    ConfDataRig rig(settings);
    QVERIFY(rig.Screen->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(rig.Screen.get()));
    QCOMPARE(rig.Screen->size(), QSize(560, 280));
    QCOMPARE(rig.Screen->pos(), QPoint(70, 60));
    // Only nine widths are stored; the tenth column is always fitted to what is left.
    for (int c = 0; c < 9; ++c) QCOMPARE(rig.Screen->DatabaseColWidth(c), settings.DatabaseColumnWidths[c]);

    rig.Screen->move(15, 25);
    rig.Screen->resize(600, 330);
    // The header section includes the one-pixel grid line, so a section of 151 is written back as
    // a width of 150.
    rig.Grid()->horizontalHeader()->resizeSection(1, 151);  // the operator widens "Identifier"
    Settings written;
    rig.Screen->StoreSettings(written);
    QCOMPARE(written.DatabaseWindow.Left, 15);
    QCOMPARE(written.DatabaseWindow.Top, 25);
    QCOMPARE(written.DatabaseWindow.Width, 600);
    QCOMPARE(written.DatabaseWindow.Height, 330);
    QVERIFY(written.DatabaseWindow.Visible);
    QCOMPARE(written.DatabaseColumnWidths[1], 150);
    QCOMPARE(written.DatabaseColumnWidths[8], 32);

    // The visibility written back follows the window's current state, not the value it was created
    // with.
    rig.Screen->hide();
    rig.Screen->StoreSettings(written);
    QVERIFY(!written.DatabaseWindow.Visible);

    // Hidden by default, 300 × 200, columns 20 wide.
    ConfDataRig fresh;
    QVERIFY(!fresh.Screen->isVisible());
    QCOMPARE(fresh.Screen->size(), QSize(300, 200));
    QCOMPARE(fresh.Screen->DatabaseColWidth(0), 20);
}

// Nine columns as wide as an int can say no longer overflow the fitting sum; the window
// gets widths and a size it can hold, and the file keeps its own until they change.
void TestConfData::storedNumbersAreHeldToWhatTheWindowCanHold() {
    Settings settings;
    // Every stored number lies at an extreme. Positive widths are held to kMaxGridColumnWidth and
    // the negative one to 0. The size is held to kMaxWindowExtent on each axis, and the position
    // is moved onto the available area of the primary screen.
    settings.DatabaseWindow = WindowGeometry{INT_MAX, INT_MIN, INT_MAX, INT_MAX, false};
    settings.DatabaseColumnWidths.fill(INT_MAX);
    settings.DatabaseColumnWidths[2] = INT_MIN;
    ConfDataRig rig(settings);
    rig.Screen->FitDatabaseGridColumns();
    for (int c = 0; c < 9; ++c) QCOMPARE(rig.Screen->DatabaseColWidth(c), c == 2 ? 0 : kMaxGridColumnWidth);
    // The fitted tenth column must not go negative even when the other nine together far exceed
    // the viewport.
    QVERIFY(rig.Screen->DatabaseColWidth(TConfDataScreen::kFittedColumn) >= 0);
    QCOMPARE(rig.Screen->size(), QSize(kMaxWindowExtent, kMaxWindowExtent));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(rig.Screen->pos()), "the window is out of reach");

    // While the operator has changed nothing, StoreSettings writes the original settings back
    // unchanged, not the held values the window actually uses.
    Settings written;
    rig.Screen->StoreSettings(written);
    QVERIFY(written.DatabaseColumnWidths == settings.DatabaseColumnWidths);
    QCOMPARE(written.DatabaseWindow.Width, INT_MAX);
    QCOMPARE(written.DatabaseWindow.Height, INT_MAX);

    // Narrowing one section writes only that column's width back (121 − 1 = 120); column 0 keeps
    // its stored INT_MAX. After the resize, the real size is written instead of the stored
    // extremes.
    rig.Grid()->horizontalHeader()->resizeSection(1, 121);  // the operator narrows "Identifier"
    rig.Screen->resize(400, 250);
    rig.Screen->StoreSettings(written);
    QCOMPARE(written.DatabaseColumnWidths[1], 120);
    QCOMPARE(written.DatabaseColumnWidths[0], INT_MAX);
    QCOMPARE(written.DatabaseWindow.Width, 400);
    QCOMPARE(written.DatabaseWindow.Height, 250);
}

void TestConfData::lastColumnTakesTheRestOfTheWidth() {
    ConfDataRig rig;
    rig.Screen->resize(500, 300);
    rig.Screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.Screen.get()));
    QTableView* grid = rig.Grid();
    // The fitted width is the viewport width minus the nine other widths, minus 9 pixels for the
    // grid lines after them. With the default 20 each, that is viewport − 180 − 9.
    auto expectedLast = [&] {
        int others = 0;
        for (int c = 0; c < 9; ++c) others += rig.Screen->DatabaseColWidth(c);
        return grid->viewport()->width() - others - 9;
    };
    QCOMPARE(rig.Screen->DatabaseColWidth(9), expectedLast());
    QCOMPARE(rig.Screen->DatabaseColWidth(9), grid->viewport()->width() - 9 * 20 - 9);

    rig.Screen->resize(640, 300);
    // A window resize refits the last column only once the resize has been processed, so the check
    // polls until it matches.
    QTRY_COMPARE(rig.Screen->DatabaseColWidth(9), expectedLast());
    const int before = rig.Screen->DatabaseColWidth(9);
    // The section is 21 by default (20 plus the line), so 101 is 80 wider. The last column shrinks
    // by the same 80 at once, and the view stays scrolled to the left.
    grid->horizontalHeader()->resizeSection(1, 101);  // "Identifier" 80 pixels wider
    QCOMPARE(rig.Screen->DatabaseColWidth(9), before - 80);
    QCOMPARE(grid->horizontalScrollBar()->value(), 0);
}

// Building the window loads preset 0 into the level texts "1" to "8" and the name field. Targets
// are left at 0, row 1 is selected, and the screen is not yet marked active.
void TestConfData::creationLoadsPresetZeroIntoTheTargetFields() {
    ConfDataRig rig;
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(rig.Cycle.Stands()[k].LevelText, std::to_string(k + 1));
        QCOMPARE(rig.Cycle.Stands()[k].TargetHeight, 0);
    }
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("Anna Berg"));
    QCOMPARE(rig.Screen->DatabaseRow(), 1);
    QVERIFY(!rig.Screen->DatabaseScreenActive());
}

// With fromTarget set, Store reads each stand's LevelText; otherwise it reads DataText. An empty
// or non-numeric text is stored as 0, as stand 7's empty level text and stand 8's "n/a" show.
void TestConfData::storeAsksAndStoresTheShownHeights_data() {
    QTest::addColumn<bool>("fromTarget");
    QTest::addColumn<QList<int>>("stored");
    // Level texts 5..12 (stand 7's empty), Data texts 40..47 (stand 8's not a number).
    QTest::newRow("targets") << true << QList<int>{5, 6, 7, 8, 9, 10, 0, 12};
    QTest::newRow("actual heights") << false << QList<int>{40, 41, 42, 43, 44, 45, 46, 0};
}

// All eight stands are stored even though only two are displayed. The question numbers the preset
// by its row (preset 6 is row 7). The name is trimmed of outer blanks, the grid row is refreshed,
// presetsChanged fires once, and nothing is sent to the port.
void TestConfData::storeAsksAndStoresTheShownHeights() {
    QFETCH(bool, fromTarget);
    QFETCH(QList<int>, stored);
    ConfDataRig rig;
    rig.Values.DatabaseFromTarget = fromTarget;
    rig.Cycle.SetStandsDisplayed(2);  // Store takes all eight stands whatever the count
    for (int k = 0; k < 8; ++k) {
        rig.Cycle.Stands()[k].LevelText = std::to_string(5 + k);
        rig.Cycle.Stands()[k].DataText = std::to_string(40 + k);
    }
    rig.Cycle.Stands()[6].LevelText = "";
    rig.Cycle.Stands()[7].DataText = "n/a";
    rig.SelectFromLink(6);  // row 7
    Control<QLineEdit>(*rig.Screen, "SavePresetIdData")->setText(QStringLiteral("  Kim Lund  "));
    QSignalSpy changed(rig.Screen.get(), &TConfDataScreen::presetsChanged);
    // The scripted dialogs answer the next question from this list, one answer per question.
    rig.Dialogs.Answers = {true};

    Click(*rig.Screen, "StoreBtn");

    QCOMPARE(rig.Dialogs.Questions, std::vector<std::string>{"Store preset 7?"});
    for (int k = 0; k < 8; ++k) QCOMPARE(int(rig.Presets[6].Heights[k]), stored[k]);
    QVERIFY(rig.Presets[6].ID == u"Kim Lund");
    QCOMPARE(rig.Grid()->model()->index(7, 1).data().toString(), QStringLiteral("Kim Lund"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(rig.Port.Frames.empty());
}

void TestConfData::storeCancelledOrWithoutRowChangesNothing() {
    ConfDataRig rig;
    const PresetTable before = rig.Presets;
    rig.Cycle.Stands()[0].DataText = "77";
    // A refused question leaves the table exactly as it was.
    rig.Dialogs.Answers = {false};
    Click(*rig.Screen, "StoreBtn");
    QCOMPARE(rig.Dialogs.Questions, std::vector<std::string>{"Store preset 1?"});
    QVERIFY(rig.Presets == before);

    // A press on the header row leaves no preset selected: no question, no change.
    QTest::mouseClick(rig.Grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(rig.Screen->DatabaseRow(), 0);
    Click(*rig.Screen, "StoreBtn");
    Click(*rig.Screen, "DeleteBtn");
    // With row 0 selected, Store and Delete both return before asking anything, so only the first
    // question remains.
    QCOMPARE(rig.Dialogs.Questions.size(), std::size_t{1});
    QVERIFY(rig.Presets == before);

    // A name of blanks only becomes an empty ID.
    rig.SelectFromLink(2);
    Control<QLineEdit>(*rig.Screen, "SavePresetIdData")->setText(QStringLiteral("   "));
    rig.Dialogs.Answers = {true};
    Click(*rig.Screen, "StoreBtn");
    QVERIFY(rig.Presets[2].ID.empty());
}

// Take only queues DatabaseTake. The poll step then sends one height frame per stand with the
// preset's heights, sets the targets, shows the speaker, tells the prompter, and clears the
// pending command.
void TestConfData::takeRequestsTheTakeThatThePollStepRuns() {
    ConfDataRig rig;
    rig.SelectFromLink(3);  // row 4: "Gus Holm", heights 31..38
    Click(*rig.Screen, "TakeBtn");
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::DatabaseTake);
    QVERIFY(rig.Port.Frames.empty());  // nothing moves inside the button handler

    rig.Cycle.PollStep();

    std::vector<std::string> expected;
    // Frames come from the same BuildHeightFrame the code uses, so the check compares the sequence
    // and the values, not hand-written frame bytes.
    for (int i = 0; i < 8; ++i) expected.push_back(BuildHeightFrame(i + 1, 31 + i, kDefaultScaleFactor));
    QCOMPARE(rig.Port.Frames, expected);
    for (int i = 0; i < 8; ++i) QCOMPARE(rig.Cycle.Stands()[i].TargetHeight, 31 + i);
    QCOMPARE(rig.Display.CurrentSpeaker, std::string("Gus Holm"));
    QCOMPARE(rig.Prompter.Sent, std::vector<std::string>{"Speaker Gus Holm"});
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::None);
}

// With three stands displayed, the take sends three frames and stand 4 keeps target 0. With the
// header row selected, a take sends nothing and tells the prompter nothing.
void TestConfData::takeWithFewerStandsAndFromTheHeaderRow() {
    ConfDataRig rig;
    rig.Cycle.SetStandsDisplayed(3);
    Click(*rig.Screen, "TakeBtn");
    rig.Cycle.PollStep();
    QCOMPARE(rig.Port.Frames.size(), std::size_t{3});
    QCOMPARE(rig.Cycle.Stands()[3].TargetHeight, 0);

    rig.Port.Frames.clear();
    rig.Prompter.Sent.clear();
    QTest::mouseClick(rig.Grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    Click(*rig.Screen, "TakeBtn");
    rig.Cycle.PollStep();
    QVERIFY(rig.Port.Frames.empty());
    QVERIFY(rig.Prompter.Sent.empty());
}

// Load writes the target and the level text of all eight stands whatever the displayed count. It
// logs eight target updates and sends no frames, and it leaves the typed name and the current
// speaker alone.
void TestConfData::loadSetsTheTargetsOfAllEightStands() {
    ConfDataRig rig;
    rig.Cycle.SetStandsDisplayed(3);
    rig.SelectFromLink(1);  // "Carl Dahl": 11..18
    // SelectFromLink also queues a link take (as the last test shows), so it is cleared here so
    // that only Load's own effects are seen.
    rig.Cycle.SetPendingCommand(StandCommand::None);
    Control<QLineEdit>(*rig.Screen, "SavePresetIdData")->setText(QStringLiteral("typed"));
    Click(*rig.Screen, "LoadBtn");
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(rig.Cycle.Stands()[k].TargetHeight, 11 + k);
        QCOMPARE(rig.Cycle.Stands()[k].LevelText, std::to_string(11 + k));
    }
    QCOMPARE(Count(rig.Log, "display:target"), 8);
    QVERIFY(rig.Port.Frames.empty());
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("typed"));
    QCOMPARE(rig.Display.CurrentSpeaker, std::string("Previous Speaker"));
}

// This runs against the real main window with three stands, where stand 0 is online with target
// 40. LoadPreset changes the Level labels and the level texts but not the targets or the glass
// geometry.
void TestConfData::loadPresetWritesLevelTextsWithoutMovingGlasses() {
    // Against the real main window: the Level panels change, the glasses stay.
    test::CycleRig main(3);
    main.BringOnline(0, 40);
    Settings settings;
    settings.DatabaseFileName = "/srv/DBase0.db";
    PresetTable presets = test::DemoPresets();
    MessageTable messages = test::DatabaseMessages();
    DatabaseState database;
    RunOrderState runOrder;
    DisplayTap tap;
    // The commands share the cycle, the database state and the preset table that the screen is
    // given, so the screen and the main window work on the same table.
    ShowCommands commands{{main.Cycle, runOrder, database, presets, messages, tap, nullptr}};
    auto* glass = main.Form.findChild<QWidget*>(QStringLiteral("Stand0Glass"));
    QVERIFY(glass);
    const QRect glassBefore = glass->geometry();

    TConfDataScreen screen(
        ConfDataLinks{settings, presets, database, main.Cycle, commands, main.Form, messages, "/srv", main.Prompt});
    screen.LoadPreset(4);  // "Ida Jung": 41..48

    for (int k = 0; k < 8; ++k) {
        QCOMPARE(main.Cycle.Stands()[k].LevelText, std::to_string(41 + k));
        QCOMPARE(main.Cycle.Stands()[k].TargetHeight, k == 0 ? 40 : 0);
    }
    auto* level = main.Form.findChild<QLabel*>(QStringLiteral("Stand0Level"));
    QVERIFY(level);
    QCOMPARE(level->text(), QStringLiteral("41"));
    QCOMPARE(glass->geometry(), glassBefore);
    QCOMPARE(NameField(screen), QStringLiteral("Ida Jung"));

    // The main window's Take then sends what the panels show.
    main.Port.Frames.clear();
    // The main Take builds its frames from the level texts, so stand 1 now goes to 41, not to its
    // old target.
    main.Cycle.TakeBtnClick();
    main.Cycle.PollStep();
    QCOMPARE(main.Port.Frames.front(), BuildHeightFrame(1, 41, kDefaultScaleFactor));
}

// The first Delete is refused and the preset survives. The second is accepted and resets only
// preset 2 to a default TPreset, which shows as "No Name". presetsChanged fires only for the
// accepted delete.
void TestConfData::deleteButtonEmptiesTheSelectedPreset() {
    ConfDataRig rig;
    rig.SelectFromLink(2);  // "Eva Fors"
    QSignalSpy changed(rig.Screen.get(), &TConfDataScreen::presetsChanged);
    rig.Dialogs.Answers = {false, true};
    Click(*rig.Screen, "DeleteBtn");
    QVERIFY(rig.Presets[2].ID == u"Eva Fors");
    Click(*rig.Screen, "DeleteBtn");
    QCOMPARE(rig.Dialogs.Questions,
             (std::vector<std::string>{"Delete preset 3 Eva Fors?", "Delete preset 3 Eva Fors?"}));
    QVERIFY(rig.Presets[2] == TPreset{});
    QVERIFY(rig.Presets[1].ID == u"Carl Dahl");
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("No Name"));
    QCOMPARE(changed.count(), 1);
}

// Delete alone, Ctrl+Alt and Shift+Alt each ask about and delete the selected preset. Ctrl alone
// asks about and clears all presets. Alt, Shift and Ctrl+Shift ask nothing and change nothing.
void TestConfData::deleteKeyFollowsTheModifierTable_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("clearsAll");
    QTest::addColumn<bool>("deletesOne");
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    QTest::newRow("none") << 0 << "Delete preset 4 Gus Holm?" << false << true;
    QTest::newRow("ctrl") << ctrl << "Delete all presets?" << true << false;
    QTest::newRow("alt") << alt << "" << false << false;
    QTest::newRow("shift") << shift << "" << false << false;
    QTest::newRow("ctrl+shift") << (ctrl | shift) << "" << false << false;
    QTest::newRow("ctrl+alt") << (ctrl | alt) << "Delete preset 4 Gus Holm?" << false << true;
    QTest::newRow("shift+alt") << (shift | alt) << "Delete preset 4 Gus Holm?" << false << true;
}

void TestConfData::deleteKeyFollowsTheModifierTable() {
    QFETCH(int, modifiers);
    QFETCH(QString, question);
    QFETCH(bool, clearsAll);
    QFETCH(bool, deletesOne);
    ConfDataRig rig;
    rig.Screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.Screen.get()));
    // Preset 3 is row 4. The row is scrolled into view before the key goes to the grid, and any
    // question asked is accepted.
    rig.SelectFromLink(3);
    rig.Grid()->scrollTo(rig.Grid()->model()->index(4, 0));
    rig.Dialogs.Answers = {true};

    QTest::keyClick(rig.Grid(), Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));

    if (question.isEmpty()) {
        QVERIFY(rig.Dialogs.Questions.empty());
    } else {
        QCOMPARE(rig.Dialogs.Questions, std::vector<std::string>{question.toStdString()});
    }
    QCOMPARE(rig.Presets[3] == TPreset{}, clearsAll || deletesOne);
    QCOMPARE(rig.Presets[0] == TPreset{}, clearsAll);
    // Clearing everything by key moves the selection and the current index back to row 1. A single
    // delete keeps row 4.
    QCOMPARE(rig.Screen->DatabaseRow(), clearsAll ? 1 : 4);
    if (clearsAll) {
        QCOMPARE(NameField(*rig.Screen), QStringLiteral("No Name"));
        QCOMPARE(rig.Grid()->currentIndex().row(), 1);
    }
    if (deletesOne) QCOMPARE(NameField(*rig.Screen), QStringLiteral("No Name"));
    if (!clearsAll && !deletesOne) QCOMPARE(NameField(*rig.Screen), QStringLiteral("Gus Holm"));
}

// The first Clear is refused and leaves the demo table. The accepted one empties every preset but
// keeps row 5 selected. The name field keeps its old text, while the grid row now shows "No Name".
void TestConfData::clearEmptiesEveryPresetButKeepsTheSelection() {
    ConfDataRig rig;
    rig.SelectFromLink(4);
    QSignalSpy changed(rig.Screen.get(), &TConfDataScreen::presetsChanged);
    rig.Dialogs.Answers = {false, true};
    Click(*rig.Screen, "ClearBtn");
    QVERIFY(rig.Presets == test::DemoPresets());
    Click(*rig.Screen, "ClearBtn");
    QCOMPARE(rig.Dialogs.Questions, (std::vector<std::string>{"Clear the database?", "Clear the database?"}));
    QVERIFY(rig.Presets == PresetTable{});
    QCOMPARE(rig.Screen->DatabaseRow(), 5);
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("Ida Jung"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rig.Grid()->model()->index(5, 1).data().toString(), QStringLiteral("No Name"));
}

// Retrieve opens a dialog in the Database folder with a "label|pattern" filter. Cancelling it
// keeps the table and the file name.
void TestConfData::retrieveReadsTheChosenFileOrAdoptsANewName() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string stored = TempPath(dir, "Summit.db");
    PresetTable onFile;
    onFile[9].Heights = {9, 8, 7, 6, 5, 4, 3, 2};
    onFile[9].ID = u"Zara Quist";
    // The preset is written through SaveDatabase first, so the retrieve reads a real file.
    QVERIFY(SaveDatabase(onFile, stored));

    ConfDataRig rig;
    QSignalSpy changed(rig.Screen.get(), &TConfDataScreen::presetsChanged);

    // Cancelled: nothing changes.
    Click(*rig.Screen, "RetrieveBtn");
    QCOMPARE(rig.Dialogs.OpenRequests.size(), std::size_t{1});
    QCOMPARE(rig.Dialogs.OpenRequests[0].InitialFolder, std::string("/srv/lecterna/Database"));
    QCOMPARE(rig.Dialogs.OpenRequests[0].Filter, std::string("All Files (*.*)|*.*"));
    QVERIFY(rig.Presets == test::DemoPresets());
    QCOMPARE(rig.Values.DatabaseFileName, std::string("/srv/lecterna/DBase0.db"));

    rig.Dialogs.OpenAnswer = stored;
    Click(*rig.Screen, "RetrieveBtn");
    // Reading an existing file replaces the table, adopts the path, and updates the caption and
    // grid row 10 (preset 9).
    QVERIFY(rig.Presets == onFile);
    QCOMPARE(rig.Values.DatabaseFileName, stored);
    QCOMPARE(rig.Screen->windowTitle(), QStringLiteral("Database: Summit"));
    QCOMPARE(rig.Grid()->model()->index(10, 1).data().toString(), QStringLiteral("Zara Quist"));
    QCOMPARE(changed.count(), 1);

    // A name that does not exist empties the table and is adopted.
    const std::string fresh = TempPath(dir, "Fresh.db");
    rig.Presets = test::DemoPresets();
    rig.Dialogs.OpenAnswer = fresh;
    Click(*rig.Screen, "RetrieveBtn");
    QVERIFY(rig.Presets == PresetTable{});
    QCOMPARE(rig.Values.DatabaseFileName, fresh);
    QCOMPARE(rig.Screen->windowTitle(), QStringLiteral("Database: Fresh"));
    QVERIFY(!QFile::exists(QString::fromStdString(fresh)));
    QCOMPARE(changed.count(), 2);
}

void TestConfData::saveWritesTheChosenFileWithoutAnOverwriteQuestion() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string target = TempPath(dir, "Board.db");
    {
        QFile old(QString::fromStdString(target));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file has a Preset0 section and a section the preset table does not use; the save
        // must overwrite the first and keep the second.
        old.write("[Preset0]\r\nID=Old\r\n[Foreign]\r\nKey=kept\r\n");
    }
    ConfDataRig rig;

    // No save answer is scripted yet, so this dialog returns as cancelled. It still counts as a
    // request, which is why two requests are recorded after the next press.
    Click(*rig.Screen, "SaveBtn");  // cancelled
    QCOMPARE(rig.Values.DatabaseFileName, std::string("/srv/lecterna/DBase0.db"));

    rig.Dialogs.SaveAnswer = target;
    Click(*rig.Screen, "SaveBtn");
    QCOMPARE(rig.Dialogs.SaveRequests.size(), std::size_t{2});
    const FileDialogRequest& request = rig.Dialogs.SaveRequests[1];
    QCOMPARE(request.InitialFolder, std::string("/srv/lecterna/Database"));
    QCOMPARE(request.InitialFileName, std::string("/srv/lecterna/DBase0.db"));
    QCOMPARE(request.Filter, std::string("All Files (*.*)|*.*"));
    // The dialog offers the current full path and is told not to ask about overwriting.
    QVERIFY(!request.ConfirmOverwrite);
    QCOMPARE(rig.Values.DatabaseFileName, target);
    QCOMPARE(rig.Screen->windowTitle(), QStringLiteral("Database: Board"));

    PresetTable readBack;
    // Reading the file back gives the demo table, so the old Preset0 was replaced, while the
    // foreign key survives in the raw bytes.
    QCOMPARE(RetrieveDatabase(readBack, target), DatabaseReadResult::Read);
    QVERIFY(readBack == test::DemoPresets());
    QFile saved(QString::fromStdString(target));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("Key=kept"));
}

// Each row makes the write fail in its own way: a size limit, a read-only file, or a folder that
// does not exist.
void TestConfData::saveThatFailsIsShownAndKeepsTheOldName_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("full disk") << "full";
    QTest::newRow("read-only file") << "read-only";
    QTest::newRow("missing folder") << "missing";
}

// The edits are still only in memory: the operator is told, and the caption and the name
// the close will offer stay on the file last saved or read.
void TestConfData::saveThatFailsIsShownAndKeepsTheOldName() {
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::string target = TempPath(dir, "Board.db");
    const QByteArray old = "[Preset0]\r\nID=Old\r\n";
    {
        QFile file(QString::fromStdString(target));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // Only the owner-read permission is left, so the file cannot be opened for writing.
    if (fault == "read-only") QVERIFY(QFile::setPermissions(QString::fromStdString(target), QFile::ReadOwner));
    if (fault == "missing") target = TempPath(dir, "Gone/Board.db");
    ConfDataRig rig;
    rig.Dialogs.SaveAnswer = target;
    {
        // The limit is set only for the "full" row. It allows the 19 old bytes plus 16, which is
        // 35. Leaving the braces lifts it before the file is read back.
        std::optional<test::ScopedFileSizeLimit> fullDisk;
        if (fault == "full") fullDisk.emplace(old.size() + 16);
        Click(*rig.Screen, "SaveBtn");
    }
    // The failure is reported as one error naming the target. The file name and the caption stay
    // on DBase0.
    QCOMPARE(rig.Dialogs.Errors, std::vector<std::string>{"Unable to write to " + target});
    QCOMPARE(rig.Values.DatabaseFileName, std::string("/srv/lecterna/DBase0.db"));
    QCOMPARE(rig.Screen->windowTitle(), QStringLiteral("Database: DBase0"));
    QFile file(QString::fromStdString(target));
    // Where a file existed, its bytes are unchanged; a missing folder is not created.
    if (fault != "missing") {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    } else {
        QVERIFY(!file.exists());
    }
    // No temporary file of the failed save is left behind (a backup of the foreign file may be).
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList{});
}

// Print emits printRequested once. F1 on the grid and on the name field each emit helpRequested,
// and the first signal carries 20.
void TestConfData::printAndHelpAreRequested() {
    ConfDataRig rig;
    rig.Screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.Screen.get()));
    QSignalSpy print(rig.Screen.get(), &TConfDataScreen::printRequested);
    QSignalSpy help(rig.Screen.get(), &TConfDataScreen::helpRequested);
    Click(*rig.Screen, "PrintBtn");
    QCOMPARE(print.count(), 1);
    rig.Grid()->setFocus();
    QTest::keyClick(rig.Grid(), Qt::Key_F1);
    QTest::keyClick(Control<QLineEdit>(*rig.Screen, "SavePresetIdData"), Qt::Key_F1);
    QCOMPARE(help.count(), 2);
    QCOMPARE(help.at(0).at(0).toInt(), 20);
}

// Preset 199 sits in row 200. The link selection is mirrored into rig.Database, queues
// DatabaseTakeFromLink, fills the name, and scrolls so that row 200 is the first visible and
// current row.
void TestConfData::selectionFromTheTeleprompterRequestsALinkTake() {
    ConfDataRig rig;
    rig.Screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.Screen.get()));
    rig.Presets[199].ID = u"Late Guest";
    rig.Presets[199].Heights = {50, 51, 52, 53, 54, 55, 56, 57};
    rig.SelectFromLink(199);
    QCOMPARE(rig.Screen->DatabaseRow(), 200);
    QCOMPARE(rig.Database.DatabaseRow, 200);  // the take reads the selection from the core
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::DatabaseTakeFromLink);
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("Late Guest"));
    QCOMPARE(rig.Grid()->rowAt(0), 200);  // first visible row
    QCOMPARE(rig.Grid()->currentIndex().row(), 200);

    // The link take sends eight height frames followed by one query frame. It updates the speaker
    // but sends nothing back to the prompter.
    rig.Cycle.PollStep();
    // Eight height frames, and the query that a take from another door than the operator's
    // always goes on to.
    QCOMPARE(rig.Port.Frames.size(), std::size_t{9});
    QCOMPARE(rig.Port.Frames.front(), BuildHeightFrame(1, 50, kDefaultScaleFactor));
    QCOMPARE(rig.Port.Frames.back(), BuildQueryFrame(1));
    QCOMPARE(rig.Display.CurrentSpeaker, std::string("Late Guest"));
    QVERIFY(rig.Prompter.Sent.empty());  // the teleprompter chose it: no answer

    // Presets run 0 to 499, so index 500 lies outside the table and leaves the selection on row
    // 200.
    rig.SelectFromLink(500);  // not a preset: ignored
    QCOMPARE(rig.Screen->DatabaseRow(), 200);
}

// Creates the application object and runs every test slot of TestConfData.
QTEST_MAIN(TestConfData)
#include "ConfDataTest.moc"

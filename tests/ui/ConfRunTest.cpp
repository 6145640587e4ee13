// Run order window tests: controls and settings, drops of real drag data sent to the grid's
// cells and title row, Dup/Del/Clear with scripted answers, reordering by dragging, take
// requests, Retr and Save on temporary files, the caption and the painted colours.
#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <deque>

#include <sys/stat.h>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>

#include "CycleFakes.h"
#include "command/ShowCommands.h"
#include "runorder/RunOrder.h"
#include "runorder/RunOrderEntry.h"
#include "runorder/RunOrderFile.h"
#include "runorderwindow/ConfRun.h"
#include "runorderwindow/RunGridDelegate.h"
#include "runorderwindow/RunGridModel.h"
#include "runorderwindow/RunGridView.h"
#include "shell/MessageTable.h"
#include "shell/SettingLimits.h"
#include "shell/Settings.h"
#include "stands/PollCycle.h"
#include "widgets/LecternaDragDrop.h"

using namespace lecterna;

namespace {

// Entries are written as letters: preset 1 is "a", 2 is "b" ... and preset 9 is "n".
int PresetOf(char letter) { return letter == 'n' ? 9 : letter - 'a' + 1; }

// Turns a string of letters into stored entries, each letter giving its preset number as decimal
// text, so "abn" gives {"1", "2", "9"} and an empty string gives no entries.
std::vector<std::string> Entries(const QString& letters) {
    std::vector<std::string> entries;
    for (QChar c : letters) entries.push_back(std::to_string(PresetOf(c.toLatin1())));
    return entries;
}

// The folder handed to the window for its file dialogs; the Retr and Save tests check that each
// open or save request starts in it.
const char* const kRunOrderFolder = "/srv/lecterna/RunOrder/";

// The window as the program creates it, over a poll cycle with recording links; the
// window's questions and file dialogs go to the cycle's scripted prompt, as in the program.
struct RunRig : test::RecordedCycle {
    // Presets 1 to 5 and 9 are named by their own letter so that Letters() reads a run order back
    // as a string such as "abcde". Preset 0 is named "first", which the grid shows for an entry
    // that is not a number. The row count is the entries plus one for the title row, so "abcde"
    // stores 6. Messages 5 and 6 are the Del and Clear questions, and 20 to 27 are the button
    // hints checked by their numbers.
    explicit RunRig(const QString& letters = QStringLiteral("abcde")) {
        for (char c : std::string("abcden"))
            presets[static_cast<std::size_t>(PresetOf(c))].ID = std::u16string(1, char16_t(c));
        presets[0].ID = u"first";
        messages.Set(5, "Delete the selected entries");
        messages.Set(6, "Clear the run order");
        for (int n : {20, 21, 22, 23, 24, 26, 27}) messages.Set(n, "Hint " + std::to_string(n));
        values.RunOrderList = Entries(letters);
        values.RunRowCount = static_cast<int>(values.RunOrderList.size()) + 1;
        values.RunWindow = WindowGeometry{40, 30, 300, 200, false};
        values.RunColumn0Width = 30;
    }

    // Builds the window over the rig's members without calling show(); a stored geometry with
    // Visible set shows it anyway. Calling this again replaces and destroys the earlier window.
    // The window member is declared last, so it is destroyed before the settings, state and tables
    // it was built over.
    TConfRunScreen& Create() {
        window = std::make_unique<TConfRunScreen>(
            ConfRunLinks{values, state, file, presets, commands, messages, kRunOrderFolder, prompt});
        return *window;
    }
    // Shows the window and waits for it to be exposed; if it never is, this only logs a warning
    // and the test goes on.
    TConfRunScreen& Shown() {
        Create().show();
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("run order window not exposed");
        return *window;
    }

    // Finds the grid by its object name. The other helpers dereference the result without a check,
    // so Create() must have run first.
    RunGridView* Grid() const { return window->findChild<RunGridView*>(QStringLiteral("RunGrid")); }
    QWidget* Cells() const { return Grid()->viewport(); }
    QWidget* Title() const { return Grid()->horizontalHeader()->viewport(); }
    // The cast assumes the grid's model is a RunGridModel, which is how the window builds it.
    RunGridModel* Model() const { return static_cast<RunGridModel*>(Grid()->model()); }
    QToolButton* Button(const char* name) const { return window->findChild<QToolButton*>(QString::fromLatin1(name)); }
    // The centre of a cell in viewport coordinates. Model row 0 is the title row, so the first
    // entry is row 1.
    QPoint CellPoint(int row, int column) const { return Grid()->visualRect(Model()->index(row, column)).center(); }

    // Reads the live list in the shared state, not the stored settings, and maps each entry
    // through RunOrderEntryIdentifier with the rig's preset names. With the names set in the
    // constructor, each entry comes back as a single letter.
    QString Letters() const {
        QString letters;
        for (const std::string& entry : state.RunOrderList)
            letters += QString::fromStdU16String(RunOrderEntryIdentifier(entry, presets));
        return letters;
    }

    // Sends the event straight to the grid's viewport, so the pressed button, the held buttons and
    // the modifiers are exactly the ones given. The global position is mapped from the viewport.
    void Mouse(QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(point), QPointF(Cells()->mapToGlobal(point)), button, buttons, modifiers);
        QApplication::sendEvent(Cells(), &event);
    }
    // A press and a release at the same cell centre, which makes that cell current.
    void Click(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, CellPoint(row, column), Qt::LeftButton, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseButtonRelease, CellPoint(row, column), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Presses on one cell, moves through the rows given (same column) and releases.
    void Drag(int row, int column, std::initializer_list<int> through) {
        // The press is made at the centre of the starting cell, and the release is made wherever
        // the last move ended.
        Mouse(QEvent::MouseButtonPress, CellPoint(row, column), Qt::LeftButton, Qt::LeftButton);
        QPoint last = CellPoint(row, column);
        // A first small move inside the pressed cell, as a hand makes.
        Mouse(QEvent::MouseMove, last + QPoint(1, 1), Qt::NoButton, Qt::LeftButton);
        // Each row is entered in turn, so the window sees every row the pointer passes through and
        // not only the final one.
        for (int r : through) {
            last = CellPoint(r, column);
            Mouse(QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton);
        }
        Mouse(QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
    }
    // The press, release, double-click and release sequence that a real double click delivers.
    void DoubleClick(QPoint point) {
        Mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
        Mouse(QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    }

    // Stored settings: they are read when the window is created and written back by StoreSettings.
    // Tests change them before calling Create().
    Settings values;
    PresetTable presets{};
    MessageTable messages;
    // The live run order the window edits: its list, current position, selected block and unsaved
    // flag. The tests check their results here.
    RunOrderState state;
    RunOrderFile file;
    DatabaseState database;
    DisplayTap tap;
    // Members are initialised in declaration order, and the base class and its cycle come before
    // them all, so every reference passed here is already built.
    ShowCommands commands{{cycle, state, database, presets, messages, tap, nullptr}};
    std::unique_ptr<TConfRunScreen> window;
};

// What the target did with each part of one simulated drag: whether it accepted the enter, whether
// it accepted the drop, and the action it chose.
struct DragResult {
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// One drag over `target` ending in a drop at `point`, as the window system delivers it.
DragResult DragAndDrop(QWidget* target, QPoint point, const QMimeData* mime, Qt::DropActions actions = Qt::CopyAction) {
    // A Qt event starts out accepted, so each event is ignored before it is sent. That way
    // isAccepted() reports only what the target did. The move event's own acceptance is not
    // recorded.
    DragResult result;
    QDragEnterEvent enter(point, actions, mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(point, actions, mime, Qt::LeftButton, Qt::NoModifier);
    move.ignore();
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(point), actions, mime, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(target, &drop);
    result.dropAccepted = drop.isAccepted();
    result.action = drop.dropAction();
    return result;
}

// The drag data for the preset that a letter names, built by MakePresetMimeData; the caller owns
// the returned object.
std::unique_ptr<QMimeData> PresetDrag(const RunRig& rig, char letter) {
    const int index = PresetOf(letter);
    return std::unique_ptr<QMimeData>(MakePresetMimeData(rig.presets[static_cast<std::size_t>(index)], index));
}

// Reads the whole file in binary mode, so "\r\n" line ends compare byte for byte. A missing file
// reads as an empty string.
std::string ReadBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes in binary mode, so the bytes reach the file unchanged and mixed line ends stay as they
// were given.
void WriteBytes(const QString& path, const std::string& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes;
}

// The colour painted near the bottom right of a cell, away from its text.
QColor CellColour(const QImage& image, const RunRig& rig, int row, int column) {
    // The probe point is 3 pixels in from the cell's bottom-right corner, in viewport coordinates.
    // It is mapped into grid coordinates because the image is a grab of the whole grid, including
    // the title row and the frame.
    const QRect cell = rig.Grid()->visualRect(rig.Model()->index(row, column));
    const QPoint inViewport = cell.bottomRight() - QPoint(3, 3);
    return image.pixelColor(rig.Cells()->mapTo(rig.Grid(), inViewport));
}

}  // namespace

// Each slot builds its own rig and window, so no list, selection or prompt script carries over
// from one test to the next.
class TestConfRun : public QObject {
    Q_OBJECT

private slots:
    void controlsHaveTheirNamesPlacesAndHints();
    void creationTakesTheStoredRunOrderAndPlace();
    void storedNumbersAreHeldToWhatTheWindowCanHold();
    void retrOfASpecialFileKeepsTheEntries();
    void emptyStoredRunOrderMakesNoEntryCurrent();
    void gridShowsNumbersAndCurrentIdentifiers();
    void dropsInsertOrAppend_data();
    void dropsInsertOrAppend();
    void dropsWithoutRecordOrCopyAreRefused_data();
    void dropsWithoutRecordOrCopyAreRefused();
    void shortAndLongBlocksStillDrop();
    void editsOfTheSelectedBlock_data();
    void editsOfTheSelectedBlock();
    void nothingToActOn_data();
    void nothingToActOn();
    void draggingInIdentifierColumnMovesTheEntry();
    void draggingInNumberColumnSelectsABlock();
    void takeRequests_data();
    void takeRequests();
    void retrieveReadsMissingAndUnreadableFiles();
    void saveWritesAndMarksSaved();
    void captionDropsOnlyTheLastExtension_data();
    void captionDropsOnlyTheLastExtension();
    void cellColoursFollowSelectionAndActivation();
    void columnOneFillsTheWidth();
    void closeBoxHelpAndPrintSignal();
};

// The window flags allow minimising but not maximising, and keep the window above others.
void TestConfRun::controlsHaveTheirNamesPlacesAndHints() {
    RunRig rig;
    TConfRunScreen& window = rig.Shown();
    QCOMPARE(window.windowTitle(), QString("Run Order"));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    auto* panel = window.findChild<QWidget*>(QStringLiteral("RunOrderPanel"));
    QVERIFY(panel);
    // The button panel is 33 pixels high, runs the full width, and sits at the top.
    QCOMPARE(panel->geometry(), QRect(0, 0, window.width(), 33));

    struct Expected {
        const char* name;
        const char* caption;
        int x;
        int hint;
    };
    // The buttons stand 48 pixels apart, starting at x 8, and each is 41 by 25. Each hint number
    // matches a message set in RunRig, so each tooltip reads "Hint N".
    const Expected buttons[] = {{"RunOrderCopyBtn", "Dup", 8, 20},      {"RunOrderDeleteBtn", "Del", 56, 21},
                                {"RunOrderClearBtn", "Clear", 104, 22}, {"RunOrderTakeBtn", "Take", 152, 23},
                                {"RunOrderPrintBtn", "Print", 200, 24}, {"RunOrderRetrieveBtn", "Retr", 248, 26},
                                {"RunOrderSaveBtn", "Save", 296, 27}};
    for (const Expected& e : buttons) {
        QToolButton* button = rig.Button(e.name);
        QVERIFY2(button, e.name);
        QCOMPARE(button->parentWidget(), panel);
        QCOMPARE(button->text(), QString(e.caption));
        QCOMPARE(button->geometry(), QRect(e.x, 4, 41, 25));
        QCOMPARE(button->toolTip(), QString("Hint %1").arg(e.hint));
    }

    RunGridView* grid = rig.Grid();
    QVERIFY(grid);
    // The grid fills whatever the panel leaves below it.
    QCOMPARE(grid->geometry(), QRect(0, 33, window.width(), window.height() - 33));
    QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(grid->showGrid());
    // Rows are 20 high plus the grid line; the title row is the model's row 0.
    QCOMPARE(grid->rowHeight(1), kProgramCellHeight + kProgramGridLine);
    QCOMPARE(grid->horizontalHeader()->height(), kProgramCellHeight + kProgramGridLine);
    // Model row 0 carries the column titles, so CellText(0, n) returns the titles, not entries.
    QCOMPARE(rig.Model()->CellText(0, 0), QString("Num"));
    QCOMPARE(rig.Model()->CellText(0, 1), QString("Identifier"));
    QCOMPARE(rig.Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Identifier"));
    QCOMPARE(rig.Model()->data(rig.Model()->index(1, 1), Qt::FontRole).value<QFont>().family(), QString("Arial"));
    QCOMPARE(rig.Model()->data(rig.Model()->index(1, 1), Qt::FontRole).value<QFont>().pointSize(), 10);
}

void TestConfRun::creationTakesTheStoredRunOrderAndPlace() {
    RunRig rig(QStringLiteral("abc"));
    rig.values.RunRowCount = 2;  // not recomputed from the three entries
    rig.values.RunWindow = WindowGeometry{40, 30, 320, 210, true};
    rig.values.RunColumn0Width = 35;
    // A stored position past the three entries; after creation the first entry is current.
    rig.state.RunOrderPosition = 7;
    TConfRunScreen& window = rig.Create();

    QCOMPARE(rig.Letters(), QString("abc"));
    QCOMPARE(rig.state.RunOrderPosition, 1);
    QCOMPARE(window.RunGridRowCount(), 2);
    QCOMPARE(rig.Model()->rowCount(), 2);
    QCOMPARE(window.size(), QSize(320, 210));
    // The first two geometry values are top, then left: {40, 30, ...} places the window at x 30, y
    // 40.
    QCOMPARE(window.pos(), QPoint(30, 40));
    // The stored Visible flag alone shows the window; show() is never called here.
    QVERIFY(window.isVisible());
    QCOMPARE(window.RunColWidth(0), 35);
    QVERIFY(!window.RowPressed());
    QVERIFY(!window.RowDragging());
    QVERIFY(!window.RunScreenActive());

    // The first change of the list sets the row count from the entries.
    rig.Click(1, 0);
    // With row 1 current, Dup copies "a" to give "aabc". The row count becomes four entries plus
    // the title row, whatever was stored before.
    rig.Button("RunOrderCopyBtn")->click();
    QCOMPARE(rig.Letters(), QString("aabc"));
    QCOMPARE(window.RunGridRowCount(), 5);

    Settings stored;
    window.resize(330, 220);
    window.SetRunColWidth(0, 44);
    // StoreSettings writes the live list, the row count, the column 0 width and the window's
    // geometry and visibility.
    window.StoreSettings(stored);
    QCOMPARE(stored.RunOrderList, Entries(QStringLiteral("aabc")));
    QCOMPARE(stored.RunRowCount, 5);
    QCOMPARE(stored.RunColumn0Width, 44);
    QCOMPARE(stored.RunWindow.Width, 330);
    QCOMPARE(stored.RunWindow.Height, 220);
    QCOMPARE(stored.RunWindow.Left, window.x());
    QCOMPARE(stored.RunWindow.Top, window.y());
    QVERIFY(stored.RunWindow.Visible);
    // Hiding the window is recorded as Visible false the next time settings are stored.
    window.hide();
    window.StoreSettings(stored);
    QVERIFY(!stored.RunWindow.Visible);
}

// Numbers no window can hold (a row count that would cost the grid 34 GB, a column whose
// width overflows the fitting sum, a place far off every screen) are brought into range
// for the window, and the file keeps its own values until the window really changes them.
void TestConfRun::storedNumbersAreHeldToWhatTheWindowCanHold() {
    RunRig rig(QStringLiteral("abc"));
    rig.values.RunRowCount = INT_MAX;
    rig.values.RunColumn0Width = INT_MAX;
    rig.values.RunWindow = WindowGeometry{INT_MIN, INT_MAX, INT_MAX, INT_MAX, false};
    TConfRunScreen& window = rig.Create();

    // Each out-of-range number is clamped to a limit from SettingLimits for the window's own use.
    QCOMPARE(window.RunGridRowCount(), kMaxSpareRunGridRows);
    QCOMPARE(window.RunColWidth(0), kMaxGridColumnWidth);
    QCOMPARE(window.size(), QSize(kMaxWindowExtent, kMaxWindowExtent));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The place is checked only to lie on the primary screen's available area, not against any
    // exact point.
    QVERIFY2(screen.contains(window.pos()), "the window is out of reach");
    Settings stored;
    window.StoreSettings(stored);
    // Nothing has been changed yet, so the original extreme values are written back untouched.
    QCOMPARE(stored.RunRowCount, INT_MAX);
    QCOMPARE(stored.RunColumn0Width, INT_MAX);
    QCOMPARE(stored.RunWindow.Width, INT_MAX);
    QCOMPARE(stored.RunWindow.Height, INT_MAX);

    // Changed by the operator: what the window shows now goes back.
    window.SetRunColWidth(0, 50);
    window.resize(310, 190);
    // The Dup here changes the list, so the row count goes back as three entries plus the copy
    // plus the title row, which is 5.
    rig.Click(1, 0);
    rig.Button("RunOrderCopyBtn")->click();
    window.StoreSettings(stored);
    QCOMPARE(stored.RunColumn0Width, 50);
    QCOMPARE(stored.RunRowCount, 5);
    QCOMPARE(stored.RunWindow.Width, 310);
    QCOMPARE(stored.RunWindow.Height, 190);

    // A negative row count still shows the title row and goes back as it was.
    RunRig negative(QString{});
    // The title row is always shown: -5 gives one row, and -5 is stored again because the count
    // was never changed.
    negative.values.RunRowCount = -5;
    QCOMPARE(negative.Create().RunGridRowCount(), 1);
    negative.window->StoreSettings(stored);
    QCOMPARE(stored.RunRowCount, -5);
}

// The rig's stored geometry has Visible false, so creation leaves this window hidden.
void TestConfRun::emptyStoredRunOrderMakesNoEntryCurrent() {
    RunRig rig(QString{});
    TConfRunScreen& window = rig.Create();
    QVERIFY(rig.state.RunOrderList.empty());
    // With no entries, the position is -1 rather than 1.
    QCOMPARE(rig.state.RunOrderPosition, -1);
    QCOMPARE(window.RunGridRowCount(), 1);
    QVERIFY(!window.isVisible());
}

void TestConfRun::gridShowsNumbersAndCurrentIdentifiers() {
    RunRig rig;
    // A mix of entries: a preset number, text that is not a number, a number that names no preset,
    // and a repeat. Six rows give the title, four entries and one spare row.
    rig.values.RunOrderList = {"2", "Chair", "600", "2"};
    rig.values.RunRowCount = 6;
    rig.Create();
    const RunGridModel& model = *rig.Model();
    QCOMPARE(model.CellText(1, 0), QString("1"));
    QCOMPARE(model.CellText(1, 1), QString("b"));
    QCOMPARE(model.CellText(2, 1), QString("first"));  // not a number: preset 0
    QCOMPARE(model.CellText(3, 0), QString("3"));
    QCOMPARE(model.CellText(3, 1), QString());  // names no preset
    QCOMPARE(model.CellText(5, 0), QString());  // a row beyond the entries stays empty
    // The accessible text of an entry cell is the same identifier that is shown.
    QCOMPARE(model.data(model.index(4, 1), Qt::AccessibleTextRole).toString(), QString("b"));

    // A preset renamed elsewhere shows in every row that names it at the next redraw.
    rig.presets[2].ID = u"Chair";
    // One redraw emits a single dataChanged signal covering every row, not one signal per renamed
    // row.
    QSignalSpy redrawn(rig.Model(), &QAbstractItemModel::dataChanged);
    rig.window->RefreshRunGrid();
    QCOMPARE(redrawn.count(), 1);
    QCOMPARE(model.CellText(1, 1), QString("Chair"));
    QCOMPARE(model.CellText(4, 1), QString("Chair"));
}

// Each row gives the entries, the row clicked before the drop (-1 for none), where preset "n" is
// dropped, and the expected list, position and selected row. For example, a drop onto row 3 of
// "abcde" inserts before "c" to give "abncde", and position 4 stays 4 even though "d" has moved
// down to row 5. A drop below the last row appends, and row 1 becomes current.
void TestConfRun::dropsInsertOrAppend_data() {
    QTest::addColumn<QString>("entries");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("target");  // "title", "row N", "below"
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("selectedRow");

    QTest::newRow("onto row 3, row 4 stays current") << "abcde" << 4 << "row 3"
                                                     << "abncde" << 4 << 4;
    QTest::newRow("onto row 1") << "abcde" << 2 << "row 1"
                                << "nabcde" << 2 << 2;
    QTest::newRow("onto the last row") << "abcde" << 1 << "row 5"
                                       << "abcdne" << 1 << 1;
    QTest::newRow("onto the title row") << "abcde" << 3 << "title"
                                        << "nabcde" << 3 << 3;
    QTest::newRow("below the last row") << "abcde" << 4 << "below"
                                        << "abcden" << 1 << 1;
    QTest::newRow("into an empty run order") << "" << -1 << "below"
                                             << "n" << 1 << 1;
    QTest::newRow("onto the title of an empty run order") << "" << -1 << "title"
                                                          << "n" << 1 << 1;
}

void TestConfRun::dropsInsertOrAppend() {
    QFETCH(QString, entries);
    QFETCH(int, currentRow);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QFETCH(int, position);
    QFETCH(int, selectedRow);

    RunRig rig(entries);
    TConfRunScreen& window = rig.Shown();
    // A click in the Identifier column makes that row current before the drop.
    if (currentRow > 0) rig.Click(currentRow, 1);
    QCOMPARE(rig.state.RunOrderPosition, currentRow);

    QWidget* widget = rig.Cells();
    QPoint point;
    if (target == "title") {
        widget = rig.Title();
        // A drop on the title row goes to the header's viewport, at a point inside column 1.
        point = QPoint(rig.Grid()->columnViewportPosition(1) + 10, 10);
    } else if (target == "below") {
        // Two pixels above the bottom of the viewport, below the last row; rowAt returning -1
        // confirms that no row is there.
        point = QPoint(20, widget->height() - 2);
        QCOMPARE(rig.Grid()->rowAt(point.y()), -1);
    } else {
        // "row N" gives the centre of row N's Identifier cell.
        point = rig.CellPoint(target.mid(4).toInt(), 1);
    }
    const std::unique_ptr<QMimeData> mime = PresetDrag(rig, 'n');
    const DragResult result = DragAndDrop(widget, point, mime.get());

    QVERIFY(result.enterAccepted);
    QVERIFY(result.dropAccepted);
    QCOMPARE(result.action, Qt::CopyAction);
    QCOMPARE(rig.Letters(), expected);
    QVERIFY(rig.state.RunOrderChanged);
    QCOMPARE(rig.state.RunOrderPosition, position);
    // The row count grows with the list: entries plus the title row.
    QCOMPARE(window.RunGridRowCount(), expected.size() + 1);
    // The window keeps the dropped record, and its preset index is 9, the index of preset "n".
    QCOMPARE(window.LecternaMsgDataFormat().LecternaMsg().PresetIndex, 9);
    // The selected block stays on its row numbers; an append selects row 1, column 0.
    QCOMPARE(std::min(rig.state.Selection.FirstRow, rig.state.Selection.LastRow), selectedRow);
    QCOMPARE(std::max(rig.state.Selection.FirstRow, rig.state.Selection.LastRow), selectedRow);
    // The appended cases where row 1 was not already current: the selection moves to row 1, column
    // 0, and the grid's current index follows it.
    if (position == 1 && selectedRow == 1 && currentRow != 1) {
        QCOMPARE(rig.state.Selection.Column, 0);
        QCOMPARE(rig.Grid()->currentIndex(), rig.Model()->index(1, 0));
    }
    // The grid's own selection model must agree with the block held in the shared state.
    QVERIFY(rig.Grid()->selectionModel()->isSelected(rig.Model()->index(selectedRow, rig.state.Selection.Column)));
}

void TestConfRun::dropsWithoutRecordOrCopyAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("plain text from elsewhere") << "text";
    QTest::newRow("another private format") << "other";
    QTest::newRow("preset offered for moving only") << "move";
}

// The drags are plain text holding a preset number, the same record bytes under a different format
// name, and a correct preset record offered only for moving.
void TestConfRun::dropsWithoutRecordOrCopyAreRefused() {
    QFETCH(QString, kind);
    RunRig rig(QStringLiteral("abc"));
    rig.Shown();
    std::unique_ptr<QMimeData> mime;
    Qt::DropActions actions = Qt::CopyAction;
    if (kind == "text") {
        mime = std::make_unique<QMimeData>();
        mime->setText(QStringLiteral("2\r\n"));
    } else if (kind == "other") {
        mime = std::make_unique<QMimeData>();
        mime->setData(QStringLiteral("application/x-qt-windows-mime;value=\"Other\""), TLecternaMsgDataFormat().Data());
    } else {
        mime = PresetDrag(rig, 'n');
        actions = Qt::MoveAction;
    }
    // Both the cells and the title row must refuse the drag at the enter event and again at the
    // drop.
    for (QWidget* target : {rig.Cells(), rig.Title()}) {
        const QPoint point = target == rig.Title() ? QPoint(10, 10) : rig.CellPoint(2, 1);
        const DragResult result = DragAndDrop(target, point, mime.get(), actions);
        QVERIFY(!result.enterAccepted);
        QVERIFY(!result.dropAccepted);
    }
    QCOMPARE(rig.Letters(), QString("abc"));
    QVERIFY(!rig.state.RunOrderChanged);
    // The three entries plus the title row: the count is unchanged.
    QCOMPARE(rig.window->RunGridRowCount(), 4);
}

// A block shorter than the record fills its front (the rest zero); a longer one gives its
// first 520 bytes.
void TestConfRun::shortAndLongBlocksStillDrop() {
    RunRig rig(QStringLiteral("abc"));
    rig.Shown();
    const QPoint below(20, rig.Cells()->height() - 2);

    TLecternaMsgDataFormat record;
    record.SetLecternaMsg(MakeLecternaMsg(rig.presets[2], 258));  // index bytes 02 01 00 00
    QMimeData shortData;
    // 517 bytes, cut short of the full record, and still accepted.
    shortData.setData(TLecternaMsgDataFormat::MimeType(), record.Data().left(517));
    QVERIFY(DragAndDrop(rig.Cells(), below, &shortData).dropAccepted);

    record.SetLecternaMsg(MakeLecternaMsg(rig.presets[4], 4));
    QMimeData longData;
    // The full record followed by 80 extra bytes, offered only as a link, and still accepted.
    longData.setData(TLecternaMsgDataFormat::MimeType(), record.Data() + QByteArray(80, '\x7f'));
    QVERIFY(DragAndDrop(rig.Cells(), below, &longData, Qt::LinkAction).dropAccepted);

    // The three stored entries, then "2" from the short block and "4" from the long one.
    QCOMPARE(rig.state.RunOrderList, (std::vector<std::string>{"1", "2", "3", "2", "4"}));
}

// How a block of rows is selected before the button is pressed.
enum class Pick { Click, ShiftDown, ShiftUp, MouseDrag, ShiftClick };

// Each row gives the action, the column and row clicked first, how the block is extended, the
// scripted answer, the question expected (empty for none) and the resulting list. For example, Dup
// of rows 2 and 3 on "abcd" copies "bc" after itself to give "abcbcd". Del asks with message 5 as
// set; Clear asks with message 6 followed by "?".
void TestConfRun::editsOfTheSelectedBlock_data() {
    QTest::addColumn<QString>("action");  // Dup, Del, Delete key, Clear
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("pick");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("expected");

    const int click = static_cast<int>(Pick::Click);
    const int down = static_cast<int>(Pick::ShiftDown);
    const int up = static_cast<int>(Pick::ShiftUp);
    const int drag = static_cast<int>(Pick::MouseDrag);
    const int shiftClick = static_cast<int>(Pick::ShiftClick);
    const QString del = "Delete the selected entries";
    const QString clear = "Clear the run order?";

    QTest::newRow("Dup rows 2-3") << "Dup" << 0 << 2 << down << true << ""
                                  << "abcbcd";
    QTest::newRow("Dup rows 3-4, the last") << "Dup" << 0 << 3 << down << true << ""
                                            << "abcdcd";
    QTest::newRow("Dup row 1") << "Dup" << 0 << 1 << click << true << ""
                               << "aabcd";
    QTest::newRow("Dup rows 3-2 picked upwards") << "Dup" << 0 << 3 << up << true << ""
                                                 << "abcbcd";
    QTest::newRow("Del rows 2-3 by keys") << "Del" << 0 << 2 << down << true << del << "ad";
    QTest::newRow("Del rows 3-2 picked upwards") << "Del" << 0 << 3 << up << true << del << "ad";
    QTest::newRow("Del rows 2-3 by dragging") << "Del" << 0 << 2 << drag << true << del << "ad";
    QTest::newRow("Del rows 2-3 by Shift and click") << "Del" << 0 << 2 << shiftClick << true << del << "ad";
    QTest::newRow("Del cancelled") << "Del" << 0 << 2 << down << false << del << "abcd";
    QTest::newRow("Delete key") << "Delete key" << 0 << 2 << down << true << del << "ad";
    // In the Identifier column Shift and Down only move the current row: one row goes.
    QTest::newRow("Del in column 1 is one row") << "Del" << 1 << 2 << down << true << del << "abd";
    QTest::newRow("Clear") << "Clear" << 0 << 2 << click << true << clear << "";
    QTest::newRow("Clear cancelled") << "Clear" << 0 << 2 << click << false << clear << "abcd";
}

// The scripted answer decides every question; a run with an empty question expects no question at
// all.
void TestConfRun::editsOfTheSelectedBlock() {
    QFETCH(QString, action);
    QFETCH(int, column);
    QFETCH(int, fromRow);
    QFETCH(int, pick);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(QString, expected);

    RunRig rig(QStringLiteral("abcd"));
    TConfRunScreen& window = rig.Shown();
    rig.Click(fromRow, column);
    switch (static_cast<Pick>(pick)) {
    case Pick::Click:
        break;
    case Pick::ShiftDown:
        QTest::keyClick(rig.Grid(), Qt::Key_Down, Qt::ShiftModifier);
        break;
    case Pick::ShiftUp:
        QTest::keyClick(rig.Grid(), Qt::Key_Up, Qt::ShiftModifier);
        break;
    case Pick::MouseDrag:
        rig.Drag(fromRow, column, {fromRow + 1});
        break;
    case Pick::ShiftClick:
        // A shift-click in the Identifier column of the next row extends the Number-column block;
        // the Del row using it expects "ad".
        rig.Click(fromRow + 1, 1, Qt::ShiftModifier);
        break;
    }
    // The current position is read after the block is picked; no edit may change it.
    const int position = rig.state.RunOrderPosition;
    rig.prompt.Answers = {answer};

    if (action == "Dup") rig.Button("RunOrderCopyBtn")->click();
    if (action == "Del") rig.Button("RunOrderDeleteBtn")->click();
    if (action == "Delete key") QTest::keyClick(rig.Grid(), Qt::Key_Delete);
    if (action == "Clear") rig.Button("RunOrderClearBtn")->click();

    QCOMPARE(rig.Letters(), expected);
    if (question.isEmpty()) {
        QVERIFY(rig.prompt.Questions.empty());
    } else {
        QCOMPARE(rig.prompt.Questions, (std::vector<std::string>{question.toStdString()}));
    }
    QCOMPARE(rig.state.RunOrderPosition, position);
    // None of these edits marks the run order unsaved.
    QVERIFY(!rig.state.RunOrderChanged);
    // The row count is checked only when the answer is yes.
    if (answer) QCOMPARE(window.RunGridRowCount(), expected.size() + 1);
}

void TestConfRun::nothingToActOn_data() {
    QTest::addColumn<QString>("entries");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("asks");

    for (const char* button : {"RunOrderCopyBtn", "RunOrderDeleteBtn", "RunOrderTakeBtn", "RunOrderClearBtn"}) {
        // With no entries, no button acts or asks.
        QTest::addRow("%s, empty run order", button) << "" << -1 << button << false;
    }
    for (const char* button : {"RunOrderCopyBtn", "RunOrderDeleteBtn", "RunOrderTakeBtn"}) {
        QTest::addRow("%s, no current entry", button) << "abc" << -1 << button << false;
    }
    // Clear needs only entries, not a current one.
    QTest::newRow("Clear, no current entry") << "abc" << -1 << "RunOrderClearBtn" << true;
}

void TestConfRun::nothingToActOn() {
    QFETCH(QString, entries);
    QFETCH(int, position);
    QFETCH(QString, button);
    QFETCH(bool, asks);

    RunRig rig(entries);
    // Not shown, and the position is overwritten after creation to simulate having no current
    // entry.
    rig.Create();
    rig.state.RunOrderPosition = position;
    rig.prompt.Answers = {false};
    rig.Button(button.toLatin1().constData())->click();
    QCOMPARE(rig.Letters(), entries);
    QCOMPARE(rig.prompt.Questions.size(), asks ? 1u : 0u);
    // Take must not leave a pending stand command when there is nothing to take.
    QCOMPARE(rig.cycle.PendingCommand(), StandCommand::None);
}

void TestConfRun::draggingInIdentifierColumnMovesTheEntry() {
    RunRig rig(QStringLiteral("abcd"));
    TConfRunScreen& window = rig.Shown();
    QSignalSpy pressed(rig.Grid(), &RunGridView::gridMouseDown);
    // A press in the Identifier column sets only the pressed state.
    rig.Mouse(QEvent::MouseButtonPress, rig.CellPoint(2, 1), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(window.RowPressed());
    QVERIFY(!window.RowDragging());
    QCOMPARE(rig.Letters(), QString("abcd"));  // the press itself moves nothing
    // A move of a couple of pixels inside the pressed cell is enough to start dragging.
    rig.Mouse(QEvent::MouseMove, rig.CellPoint(2, 1) + QPoint(2, 1), Qt::NoButton, Qt::LeftButton);
    QVERIFY(window.RowDragging());
    // Entering row 3 already swaps the entries, before any release: "abcd" becomes "acbd".
    rig.Mouse(QEvent::MouseMove, rig.CellPoint(3, 1), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(rig.Letters(), QString("acbd"));
    rig.Mouse(QEvent::MouseMove, rig.CellPoint(4, 1), Qt::NoButton, Qt::LeftButton);
    rig.Mouse(QEvent::MouseButtonRelease, rig.CellPoint(4, 1), Qt::LeftButton, Qt::NoButton);

    QCOMPARE(rig.Letters(), QString("acdb"));
    // The moved entry stays current, at its new row 4, in both the state and the grid.
    QCOMPARE(rig.state.RunOrderPosition, 4);
    QCOMPARE(rig.Grid()->currentIndex(), rig.Model()->index(4, 1));
    QVERIFY(!rig.state.RunOrderChanged);
    QVERIFY(!window.RowPressed());
    QVERIFY(!window.RowDragging());
    // One gridMouseDown signal for the whole drag, from its single press.
    QCOMPARE(pressed.count(), 1);

    // A later click moves nothing.
    rig.Click(1, 1);
    QCOMPARE(rig.Letters(), QString("acdb"));
    QCOMPARE(rig.state.RunOrderPosition, 1);
}

void TestConfRun::draggingInNumberColumnSelectsABlock() {
    RunRig rig(QStringLiteral("abcd"));
    rig.Shown();
    // A drag from row 2 through rows 3 and 4 in the Number column selects rows 2 to 4.
    rig.Drag(2, 0, {3, 4});
    QCOMPARE(rig.Letters(), QString("abcd"));
    // The row where the drag was pressed stays current, and no entry moves.
    QCOMPARE(rig.state.RunOrderPosition, 2);
    QCOMPARE(rig.state.Selection.Column, 0);
    QCOMPARE(std::min(rig.state.Selection.FirstRow, rig.state.Selection.LastRow), 2);
    QCOMPARE(std::max(rig.state.Selection.FirstRow, rig.state.Selection.LastRow), 4);
    // Three selected cells: the block covers only column 0.
    QCOMPARE(rig.Grid()->selectionModel()->selectedIndexes().size(), 3);
}

void TestConfRun::takeRequests_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("current");
    // Each way of asking to take an entry is tried with and without a current entry, giving eight
    // rows.
    for (const char* how : {"button", "Enter", "Return", "double click"}) {
        QTest::addRow("%s", how) << how << true;
        QTest::addRow("%s, no current entry", how) << how << false;
    }
}

void TestConfRun::takeRequests() {
    QFETCH(QString, how);
    QFETCH(bool, current);
    RunRig rig(QStringLiteral("abc"));
    rig.Shown();
    // The position is cleared after the window is shown, so no click makes an entry current again.
    if (!current) rig.state.RunOrderPosition = -1;
    if (how == "double click") {
        // Without a current entry the double click lands below the last row.
        rig.DoubleClick(current ? rig.CellPoint(2, 1) : QPoint(5, rig.Cells()->height() - 2));
    } else {
        if (current) rig.Click(2, 1);
        if (how == "button") rig.Button("RunOrderTakeBtn")->click();
        if (how == "Enter") QTest::keyClick(rig.Grid(), Qt::Key_Enter);
        if (how == "Return") QTest::keyClick(rig.Grid(), Qt::Key_Return);
    }
    // Take only records a pending command on the cycle.
    QCOMPARE(rig.cycle.PendingCommand(), current ? StandCommand::RunOrderTake : StandCommand::None);
    // Only the request: nothing is sent and the current row stays.
    QVERIFY(rig.port.Frames.empty());
    QCOMPARE(rig.state.RunOrderPosition, current ? 2 : -1);
}

void TestConfRun::retrieveReadsMissingAndUnreadableFiles() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("Gala 2021.ord");
    // Mixed line ends and no final line end; the file still reads as three entries.
    WriteBytes(path, "12\r\n0\n12");
    RunRig rig(QStringLiteral("ab"));
    rig.presets[12].ID = u"Chair";
    TConfRunScreen& window = rig.Create();
    // The unsaved flag is set beforehand; it is checked as still set after the successful Retr.
    rig.state.RunOrderChanged = true;

    // Cancelled: nothing changes.
    rig.Button("RunOrderRetrieveBtn")->click();
    // No open answer is scripted, so this first Retr is cancelled after one request.
    QCOMPARE(rig.prompt.OpenRequests.size(), 1u);
    QCOMPARE(rig.prompt.OpenRequests[0].InitialFolder, std::string(kRunOrderFolder));
    QCOMPARE(rig.prompt.OpenRequests[0].Filter, std::string("All Files (*.*)|*.*"));
    QCOMPARE(window.windowTitle(), QString("Run Order"));
    QCOMPARE(rig.Letters(), QString("ab"));

    rig.prompt.OpenAnswer = path.toStdString();
    rig.Button("RunOrderRetrieveBtn")->click();
    QCOMPARE(rig.state.RunOrderList, (std::vector<std::string>{"12", "0", "12"}));
    // Preset 12 is named "Chair" above, so rows 1 and 3 show it; row 2 holds "0".
    QCOMPARE(rig.Model()->CellText(1, 1), QString("Chair"));
    QCOMPARE(rig.Model()->CellText(3, 1), QString("Chair"));
    QCOMPARE(window.RunGridRowCount(), 4);
    // The caption adds the file name without its extension.
    QCOMPARE(window.windowTitle(), QString("Run Order: Gala 2021"));
    QCOMPARE(rig.values.RunOrderFileName, path.toStdString());
    QVERIFY(rig.state.RunOrderChanged);
    QCOMPARE(rig.state.RunOrderPosition, 1);

    // A file that cannot be read keeps the entries, but its name is taken. Reading this
    // one fails even for root: its first page is never mapped.
    const QString unreadable = QStringLiteral("/proc/self/mem");
    // This step runs only where that file exists.
    if (QFileInfo::exists(unreadable)) {
        rig.prompt.OpenAnswer = unreadable.toStdString();
        rig.Button("RunOrderRetrieveBtn")->click();
        QCOMPARE(rig.state.RunOrderList.size(), 3u);
        QCOMPARE(window.windowTitle(), QString("Run Order: mem"));
        QCOMPARE(rig.values.RunOrderFileName, unreadable.toStdString());
    }

    // A name typed for a file that does not exist empties the run order.
    const QString missing = folder.filePath("New.ord");
    // A path in the temporary folder that was never written.
    rig.prompt.OpenAnswer = missing.toStdString();
    rig.Button("RunOrderRetrieveBtn")->click();
    QVERIFY(rig.state.RunOrderList.empty());
    QCOMPARE(window.RunGridRowCount(), 1);
    QCOMPARE(window.windowTitle(), QString("Run Order: New"));
    QVERIFY(rig.state.RunOrderChanged);
}

// Retr of a FIFO used to hang the window for good, and of /dev/zero to abort on memory:
// both are files that cannot be read, whose names are taken while the entries stay.
void TestConfRun::retrOfASpecialFileKeepsTheEntries() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string fifo = folder.filePath("Gala.ord").toStdString();
    // A FIFO with no writer, made in the temporary folder.
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    RunRig rig(QStringLiteral("ab"));
    TConfRunScreen& window = rig.Create();
    // For both the FIFO and /dev/zero, the two entries stay, the grid keeps three rows, and the
    // chosen path is still stored as the file name.
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        rig.prompt.OpenAnswer = path;
        rig.Button("RunOrderRetrieveBtn")->click();
        QCOMPARE(rig.Letters(), QString("ab"));
        QCOMPARE(window.RunGridRowCount(), 3);
        QCOMPARE(rig.values.RunOrderFileName, path);
    }
}

void TestConfRun::saveWritesAndMarksSaved() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    RunRig rig(QString{});
    // The list is set after the rig's constructor, so the stored row count stays at 1 from the
    // empty letters.
    rig.values.RunOrderList = {"5", "17"};
    rig.values.RunOrderFileName = "/old/Previous.ord";
    TConfRunScreen& window = rig.Create();
    rig.state.RunOrderChanged = true;

    // Cancelled: nothing changes.
    rig.Button("RunOrderSaveBtn")->click();
    // The cancelled request starts in the run order folder, offers the stored name, and asks
    // before overwriting.
    QCOMPARE(rig.prompt.SaveRequests.size(), 1u);
    const FileDialogRequest& request = rig.prompt.SaveRequests[0];
    QCOMPARE(request.InitialFolder, std::string(kRunOrderFolder));
    QCOMPARE(request.InitialFileName, std::string("/old/Previous.ord"));
    QVERIFY(request.ConfirmOverwrite);
    QVERIFY(rig.state.RunOrderChanged);
    QCOMPARE(rig.values.RunOrderFileName, std::string("/old/Previous.ord"));

    // A file that cannot be written: the name is taken, nothing else changes.
    const QString unwritable = folder.filePath("no such folder/Gala.ord");
    rig.prompt.SaveAnswer = unwritable.toStdString();
    rig.Button("RunOrderSaveBtn")->click();
    QVERIFY(rig.state.RunOrderChanged);
    QCOMPARE(window.windowTitle(), QString("Run Order"));
    QCOMPARE(rig.values.RunOrderFileName, unwritable.toStdString());
    // The failed write shows no error through the prompt.
    QVERIFY(rig.prompt.Errors.empty());

    const QString path = folder.filePath("Gala 2021.ord");
    rig.prompt.SaveAnswer = path.toStdString();
    rig.Button("RunOrderSaveBtn")->click();
    // Each entry is written followed by "\r\n", including the last one.
    QCOMPARE(ReadBytes(path), std::string("5\r\n17\r\n"));
    // Only a successful write clears the unsaved flag.
    QVERIFY(!rig.state.RunOrderChanged);
    QCOMPARE(window.windowTitle(), QString("Run Order: Gala 2021"));
    QCOMPARE(rig.values.RunOrderFileName, path.toStdString());
    // The next request offers the last name taken, even though writing to it failed.
    QCOMPARE(rig.prompt.SaveRequests.back().InitialFileName, unwritable.toStdString());

    // An empty run order writes an empty file; the list survives a round trip.
    rig.prompt.Answers = {true};
    // A yes answer empties the list before it is saved.
    rig.Button("RunOrderClearBtn")->click();
    const QString empty = folder.filePath("Empty");
    rig.prompt.SaveAnswer = empty.toStdString();
    rig.Button("RunOrderSaveBtn")->click();
    QVERIFY(QFileInfo::exists(empty));
    QCOMPARE(ReadBytes(empty), std::string());
    QCOMPARE(window.windowTitle(), QString("Run Order: Empty"));
    rig.prompt.OpenAnswer = path.toStdString();
    // Reading the earlier file back gives the entries that were saved.
    rig.Button("RunOrderRetrieveBtn")->click();
    QCOMPARE(rig.state.RunOrderList, (std::vector<std::string>{"5", "17"}));
}

// Only the final extension of the file name is dropped; dots in folder names are ignored, and
// "/data/.ord" leaves nothing after the colon.
void TestConfRun::captionDropsOnlyTheLastExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption");
    QTest::newRow("one extension") << "/data/RunOrder/Gala 2021.ord"
                                   << "Run Order: Gala 2021";
    QTest::newRow("two dots") << "/data/RunOrder/Gala.2021.ord"
                              << "Run Order: Gala.2021";
    QTest::newRow("no extension") << "/data/RunOrder/Gala"
                                  << "Run Order: Gala";
    QTest::newRow("dot in the folder only") << "/data/run.order/Gala"
                                            << "Run Order: Gala";
    QTest::newRow("name is an extension") << "/data/.ord"
                                          << "Run Order: ";
}

void TestConfRun::captionDropsOnlyTheLastExtension() {
    QFETCH(QString, path);
    QFETCH(QString, caption);
    RunRig rig;
    rig.values.RunOrderFileName = path.toStdString();
    TConfRunScreen& window = rig.Create();
    // The design caption stands until the first Retr or Save.
    QCOMPARE(window.windowTitle(), QString("Run Order"));
    // Called directly here; in the window it runs after a Retr or a Save.
    window.SetRunOrderCaption();
    QCOMPARE(window.windowTitle(), caption);
}

void TestConfRun::cellColoursFollowSelectionAndActivation() {
    RunRig rig(QStringLiteral("abcd"));
    TConfRunScreen& window = rig.Shown();
    rig.Click(2, 0);
    // The block is rows 2 and 3 of the Number column.
    QTest::keyClick(rig.Grid(), Qt::Key_Down, Qt::ShiftModifier);

    QEvent activate(QEvent::WindowActivate);
    // Activation is sent directly instead of waiting for the window system.
    QApplication::sendEvent(&window, &activate);
    QVERIFY(window.RunScreenActive());
    QImage image = rig.Grid()->grab().toImage();
    QCOMPARE(CellColour(image, rig, 1, 0), ProgramGridColours::White());
    QCOMPARE(CellColour(image, rig, 2, 0), ProgramGridColours::Aqua());
    QCOMPARE(CellColour(image, rig, 3, 0), ProgramGridColours::Aqua());
    // Column 1 of a block row stays white.
    QCOMPARE(CellColour(image, rig, 2, 1), ProgramGridColours::White());  // the block is in column 0
    QCOMPARE(CellColour(image, rig, 4, 1), ProgramGridColours::White());

    // The title row: teal, with yellow text somewhere in it.
    const QImage title = rig.Grid()->horizontalHeader()->grab().toImage();
    // The title colour is probed near the right edge of the header, 3 pixels down.
    QCOMPARE(title.pixelColor(title.width() - 4, 3), ProgramGridColours::Teal());
    bool yellowText = false;
    // The title text is found by scanning every pixel for the exact yellow.
    for (int x = 0; x < title.width() && !yellowText; ++x)
        for (int y = 0; y < title.height() && !yellowText; ++y)
            yellowText = title.pixelColor(x, y) == ProgramGridColours::Yellow();
    QVERIFY(yellowText);

    // Entry text is black, 4 pixels in from the left of the cell, at its top.
    const QRect cell = rig.Grid()->visualRect(rig.Model()->index(1, 1));
    bool blackText = false;
    int leftmost = cell.right();
    // Dark pixels, with lightness below 80, are searched for in the top 16 pixel rows of row 1's
    // Identifier cell. The leftmost one sets the text's indent, and 4 to 6 pixels are allowed for
    // antialiasing.
    for (int x = cell.left(); x < cell.right(); ++x)
        for (int y = cell.top(); y < cell.top() + 16; ++y)
            if (image.pixelColor(rig.Cells()->mapTo(rig.Grid(), QPoint(x, y))).lightness() < 80) {
                blackText = true;
                leftmost = std::min(leftmost, x - cell.left());
            }
    QVERIFY(blackText);
    QVERIFY2(leftmost >= 4 && leftmost <= 6, qPrintable(QString::number(leftmost)));

    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    QVERIFY(!window.RunScreenActive());
    image = rig.Grid()->grab().toImage();
    // While the window is inactive, the block is painted in the palette's button colour instead of
    // aqua.
    QCOMPARE(CellColour(image, rig, 2, 0), QApplication::palette().color(QPalette::Active, QPalette::Button));
    QCOMPARE(CellColour(image, rig, 1, 0), ProgramGridColours::White());

    // The current cell in column 1 shows that single cell.
    QApplication::sendEvent(&window, &activate);
    // A click in column 1 replaces the block with that single cell.
    rig.Click(4, 1);
    image = rig.Grid()->grab().toImage();
    QCOMPARE(CellColour(image, rig, 4, 1), ProgramGridColours::Aqua());
    QCOMPARE(CellColour(image, rig, 4, 0), ProgramGridColours::White());
    QCOMPARE(CellColour(image, rig, 2, 0), ProgramGridColours::White());
}

void TestConfRun::columnOneFillsTheWidth() {
    RunRig rig;
    TConfRunScreen& window = rig.Shown();
    // Column 1 gets the viewport width minus column 0 minus one pixel.
    const auto fitted = [&] { return rig.Cells()->width() - window.RunColWidth(0) - 1; };
    QCOMPARE(window.RunColWidth(0), 30);
    QCOMPARE(window.RunColWidth(1), fitted());

    window.resize(400, 200);
    QCOMPARE(window.RunColWidth(1), fitted());

    // The operator widens column 0 at its edge in the title row.
    rig.Grid()->horizontalHeader()->resizeSection(0, 61);
    QCOMPARE(window.RunColWidth(0), 60);
    QCOMPARE(window.RunColWidth(1), fitted());

    // Enough entries for a vertical scroll bar: the client narrows, column 1 follows.
    for (int i = 0; i < 10; ++i) {
        const std::unique_ptr<QMimeData> mime = PresetDrag(rig, 'n');
        DragAndDrop(rig.Cells(), QPoint(5, rig.Cells()->height() - 1), mime.get());
    }
    QVERIFY(rig.Grid()->verticalScrollBar()->isVisible());
    QCOMPARE(window.RunColWidth(1), fitted());
    // Column 1 narrows with the client area, so the view never scrolls sideways.
    QCOMPARE(rig.Grid()->horizontalScrollBar()->value(), 0);
}

void TestConfRun::closeBoxHelpAndPrintSignal() {
    RunRig rig;
    TConfRunScreen& window = rig.Shown();
    QSignalSpy help(&window, &TConfRunScreen::helpRequested);
    QSignalSpy print(&window, &TConfRunScreen::printRequested);

    rig.Button("RunOrderPrintBtn")->click();
    QCOMPARE(print.count(), 1);

    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(window.RunScreenActive());
    // F1 reaches the window only while it is active, and it asks for help with the number 30.
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(help.count(), 1);
    QCOMPARE(help.at(0).at(0).toInt(), 30);

    // The close box hides the window; it lives on for the next time it is shown.
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QVERIFY(!window.testAttribute(Qt::WA_DeleteOnClose));
    // Hiding changes nothing in the run order.
    QCOMPARE(rig.Letters(), QString("abcde"));
}

// QTEST_MAIN creates the application and runs the private slots in the order they are declared.
// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestConfRun)
#include "ConfRunTest.moc"

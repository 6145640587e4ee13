// Window tests of the database grid: cell colours for the selected row in an active and an
// inactive window, selection by pointer and keyboard, the double click, and when a press
// turns into a drag of the selected preset.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTest>

#include "databasewindow/DatabaseGridDelegate.h"
#include "ui/ConfDataRig.h"

using namespace lecterna;
using lecterna::test::ConfDataRig;

namespace {

// The Active Button colour of the application palette, which the selected row is expected to take
// in an inactive window.
QColor ButtonFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }

QString NameField(const QWidget& window) {
    // The name field takes the selected preset's name; if the child is missing, the pointer is
    // null and is still used.
    return window.findChild<QLineEdit*>(QStringLiteral("SavePresetIdData"))->text();
}

bool Shown(QWidget& window) {
    // A fixed size keeps the same rows in view on every run; the result tells whether the window
    // was exposed, which grabs and clicks need.
    window.resize(520, 320);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

bool Activate(QWidget& window) {
    window.activateWindow();
    // Returns false if the window does not become active within the wait, so callers wrap it in
    // QVERIFY.
    return QTest::qWaitForWindowActive(&window);
}

// The point in the middle of grid row `row`, column `column`, in viewport coordinates.
QPoint CellCentre(QTableView* grid, int row, int column) {
    // Mouse events sent to grid->viewport() expect viewport coordinates, which visualRect returns.
    return grid->visualRect(grid->model()->index(row, column)).center();
}

// The fill of a cell as painted: its bottom right corner, clear of the text at its top left.
QColor PaintedFill(QTableView* grid, int row) {
    // Grabs the viewport as it is rendered, so the delegate's real paint of the shown window is
    // sampled.
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(row, 9));
    // Samples column 9 of the row, two pixels in from the right edge and one up from the bottom.
    return image.pixelColor(cell.right() - 2, cell.bottom() - 1);
}

// Scans area inclusively and succeeds on the first pixel within 40 of colour in each channel, so
// anti-aliased text edges still match.
bool HasPixelNear(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40) {
                return true;
            }
        }
    }
    return false;
}

void SendMove(QWidget* target, QPoint at, Qt::MouseButtons held) {
    // As in a real drag move, the event's own button is NoButton while held lists the buttons kept
    // down; sendEvent delivers it at once.
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

// A drag counts as started once the screen's drag data format holds data.
bool Dragged(const TConfDataScreen& screen) { return screen.LecternaMsgDataFormat().HasData(); }

}  // namespace

class TestConfDataGrid : public QObject {
    Q_OBJECT

private slots:
    void delegatePaintsTheCellColours_data();
    void delegatePaintsTheCellColours();
    void selectedRowIsAquaWhileActiveAndButtonFaceWhileNot();
    void headerRowIsTealWithYellowText();
    void primaryPressSelectsOtherButtonsDoNot();
    void keyboardMovesTheSelection();
    void doubleClickLoadsThePresetIntoTheTargetFields();
    void pressHeldStillDragsTheSelectedPreset();
    void moveOutOfTheDragRectangleAfterTheDelayDrags();
    void pressesThatStartNoDrag();
};

// Each row gives the model row painted, the screen's selected database row, window activity and
// the expected fill; model row 0 is the header, so a database row of 0 means nothing is selected.
void TestConfDataGrid::delegatePaintsTheCellColours_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("databaseRow");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QColor>("fill");
    QTest::newRow("selected, active") << 4 << 4 << true << QColor(0, 255, 255);
    QTest::newRow("selected, inactive") << 4 << 4 << false << ButtonFace();
    QTest::newRow("other row, active") << 5 << 4 << true << QColor(255, 255, 255);
    QTest::newRow("other row, inactive") << 3 << 4 << false << QColor(255, 255, 255);
    QTest::newRow("no selection") << 1 << 0 << true << QColor(255, 255, 255);
    QTest::newRow("header row") << 0 << 0 << true << QColor(0, 128, 128);
}

void TestConfDataGrid::delegatePaintsTheCellColours() {
    QFETCH(int, row);
    QFETCH(int, databaseRow);
    QFETCH(bool, active);
    QFETCH(QColor, fill);
    ConfDataRig rig;
    QAbstractItemModel* model = rig.Grid()->model();
    // The delegate gets the selection and activity under test directly, with no window shown.
    DatabaseGridDelegate delegate(databaseRow, active);

    QImage image(60, 20, QImage::Format_RGB32);
    // Red shows up any pixel the delegate leaves unpainted.
    image.fill(Qt::red);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 20);
    option.palette = QApplication::palette();
    // Paints column 1 of the row into the full 60 × 20 rectangle.
    delegate.paint(&painter, option, model->index(row, 1));
    painter.end();

    QCOMPARE(image.pixelColor(58, 19), fill);
    QCOMPARE(image.pixelColor(0, 0), fill);
    // The text starts 4 pixels in: the first columns keep the fill.
    for (int y = 0; y < 20; ++y) QCOMPARE(image.pixelColor(2, y), fill);
    // Header text is yellow and body text black, searched from 4 pixels in across the top 14 rows.
    const QColor text = row == 0 ? QColor(255, 255, 0) : QColor(0, 0, 0);
    QVERIFY(HasPixelNear(image, QRect(4, 0, 56, 14), text));
}

void TestConfDataGrid::selectedRowIsAquaWhileActiveAndButtonFaceWhileNot() {
    ConfDataRig rig;
    QVERIFY(Shown(*rig.Screen));
    QVERIFY(Activate(*rig.Screen));
    QVERIFY(rig.Screen->DatabaseScreenActive());
    QTableView* grid = rig.Grid();
    // Grid rows match database rows: a click on grid row 3 makes DatabaseRow 3.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, 3, 1));
    QCOMPARE(rig.Screen->DatabaseRow(), 3);
    QCOMPARE(PaintedFill(grid, 3), QColor(0, 255, 255));
    QCOMPARE(PaintedFill(grid, 2), QColor(255, 255, 255));

    QWidget other;
    other.resize(100, 100);
    other.show();
    QVERIFY(Activate(other));
    // Deactivation reaches the screen asynchronously, so the flag is polled until it clears.
    QTRY_VERIFY(!rig.Screen->DatabaseScreenActive());
    // Row 3 keeps the selection but loses the aqua, and unselected rows stay white.
    QCOMPARE(PaintedFill(grid, 3), ButtonFace());
    QCOMPARE(PaintedFill(grid, 4), QColor(255, 255, 255));
}

void TestConfDataGrid::headerRowIsTealWithYellowText() {
    ConfDataRig rig;
    QVERIFY(Shown(*rig.Screen));
    QHeaderView* header = rig.Grid()->horizontalHeader();
    const QImage image = header->viewport()->grab().toImage();
    const int left = header->sectionViewportPosition(1);
    // Section 1 of the header, one pixel narrower than the section and 20 high.
    const QRect cell(left, 0, header->sectionSize(1) - 1, 20);
    QCOMPARE(image.pixelColor(cell.right() - 1, cell.bottom() - 1), QColor(0, 128, 128));
    QVERIFY(HasPixelNear(image, cell.adjusted(4, 0, 0, -6), QColor(255, 255, 0)));
}

void TestConfDataGrid::primaryPressSelectsOtherButtonsDoNot() {
    ConfDataRig rig;
    QVERIFY(Shown(*rig.Screen));
    QTableView* grid = rig.Grid();

    // A primary click in any column selects the row and loads its preset's name into the field.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, 5, 4));
    QCOMPARE(rig.Screen->DatabaseRow(), 5);
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("Ida Jung"));
    QCOMPARE(grid->currentIndex().row(), 5);

    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, CellCentre(grid, 2, 1));
    QTest::mouseClick(grid->viewport(), Qt::MiddleButton, {}, CellCentre(grid, 2, 1));
    // Secondary and middle clicks leave both the screen's row and the view's current index as they
    // were.
    QCOMPARE(rig.Screen->DatabaseRow(), 5);
    QCOMPARE(grid->currentIndex().row(), 5);

    // The header row: no preset selected, nothing highlighted, the name field kept.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(30, 8));
    // Database row 0 stands for the header, so no preset is selected.
    QCOMPARE(rig.Screen->DatabaseRow(), 0);
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("Ida Jung"));
    // Row 5 is no longer painted as selected once the header is clicked.
    QCOMPARE(PaintedFill(grid, 5), QColor(255, 255, 255));

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, 2, 0));
    QCOMPARE(rig.Screen->DatabaseRow(), 2);
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("Carl Dahl"));
}

void TestConfDataGrid::keyboardMovesTheSelection() {
    ConfDataRig rig;
    QVERIFY(Shown(*rig.Screen));
    QTableView* grid = rig.Grid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    // Each arrow moves the screen's selection with the view's current row and refills the name
    // field, as a click does.
    QCOMPARE(rig.Screen->DatabaseRow(), 3);
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("Eva Fors"));
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Up);  // the header row is never reached
    // Up stops at row 1, so the selection never reaches the header.
    QCOMPARE(rig.Screen->DatabaseRow(), 1);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End jumps to the last preset row, 500 in the rig's data.
    QCOMPARE(rig.Screen->DatabaseRow(), 500);
}

void TestConfDataGrid::doubleClickLoadsThePresetIntoTheTargetFields() {
    ConfDataRig rig;
    QVERIFY(Shown(*rig.Screen));
    QTableView* grid = rig.Grid();
    const QPoint at = CellCentre(grid, 4, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    // The single click selects row 4 first; clearing the log leaves only what the double click
    // caused.
    rig.Log.clear();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    for (int k = 0; k < 8; ++k) {
        // The preset sets each stand's level text to 31 + k, so stand 0 reads "31" and stand 7
        // reads "38", with the target height left at 0.
        QCOMPARE(rig.Cycle.Stands()[k].LevelText, std::to_string(31 + k));
        QCOMPARE(rig.Cycle.Stands()[k].TargetHeight, 0);
    }
    QCOMPARE(NameField(*rig.Screen), QStringLiteral("Gus Holm"));
    // The display redraws the eight Level panels only: no glass moves.
    std::vector<std::string> expected;
    for (int k = 0; k < 8; ++k) expected.push_back("display:level " + std::to_string(k));
    QCOMPARE(rig.Log, expected);
    // No frame reaches the port, so loading a preset moves nothing.
    QVERIFY(rig.Port.Frames.empty());
}

void TestConfDataGrid::pressHeldStillDragsTheSelectedPreset() {
    ConfDataRig rig;
    QVERIFY(Shown(*rig.Screen));
    QTableView* grid = rig.Grid();
    // Grid row 3 shows preset index 2, one less because row 0 is the header; its ID is made 300
    // characters long.
    rig.Presets[2].ID = std::u16string(300, u'x');
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, 3, 1));
    QCOMPARE(rig.Screen->DatabaseRow(), 3);
    QVERIFY(!Dragged(*rig.Screen));
    // DragTime is the rig's clock; one millisecond short of the idle delay starts no drag, and the
    // next millisecond does, with no move at all.
    rig.DragTime.Advance(DragDetector::kIdleDragDelayMs - 1);
    QVERIFY(!Dragged(*rig.Screen));
    rig.DragTime.Advance(1);  // held still for the idle delay
    QVERIFY(Dragged(*rig.Screen));

    const TLecternaMsg& msg = rig.Screen->LecternaMsgDataFormat().LecternaMsg();
    QCOMPARE(msg.PresetIndex, 2);
    // The message keeps only 255 ID characters, indices 0 to 254, with a terminator at 255, while
    // the drop text carries all 300 characters plus CRLF.
    QCOMPARE(msg.IdLength, 255);
    QCOMPARE(msg.IdText[254], u'x');
    QCOMPARE(msg.IdText[255], u'\0');
    QCOMPARE(rig.Screen->DropTextSourceText(), QString(300, QLatin1Char('x')) + QStringLiteral("\r\n"));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, 3, 1));

    // The secondary button drags the row already selected without moving the selection.
    // A new name tells this drag from the one before.
    rig.Presets[2].ID = u"Second";
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, CellCentre(grid, 1, 1));
    QCOMPARE(rig.Screen->DatabaseRow(), 3);
    rig.DragTime.Advance(DragDetector::kIdleDragDelayMs - 1);
    // Before the delay runs out, the drop text is still the previous drag's.
    QCOMPARE(rig.Screen->DropTextSourceText(), QString(300, QLatin1Char('x')) + QStringLiteral("\r\n"));
    rig.DragTime.Advance(1);
    QCOMPARE(rig.Screen->LecternaMsgDataFormat().LecternaMsg().PresetIndex, 2);
    // The drop text is read from the preset when the drag starts, so the renamed ID shows.
    QCOMPARE(rig.Screen->DropTextSourceText(), QStringLiteral("Second\r\n"));
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, CellCentre(grid, 1, 1));
}

void TestConfDataGrid::moveOutOfTheDragRectangleAfterTheDelayDrags() {
    ConfDataRig rig;
    QVERIFY(Shown(*rig.Screen));
    QTableView* grid = rig.Grid();
    QWidget* viewport = grid->viewport();
    const QPoint at = CellCentre(grid, 2, 1);
    // Three drag distances straight down, well outside the drag rectangle around the press.
    const QPoint away = at + QPoint(0, 3 * QApplication::startDragDistance());
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    SendMove(viewport, away, Qt::LeftButton);  // too early
    QVERIFY(!Dragged(*rig.Screen));
    // A move outside keeps the selection where the press put it.
    QCOMPARE(rig.Screen->DatabaseRow(), 2);
    // One millisecond short of the minimum delay, a move outside still starts nothing.
    rig.DragTime.Advance(DragDetector::kMinDragDelayMs - 1);
    SendMove(viewport, away + QPoint(1, 0), Qt::LeftButton);  // still a millisecond early
    QVERIFY(!Dragged(*rig.Screen));
    rig.DragTime.Advance(1);
    QVERIFY2(!Dragged(*rig.Screen), "time alone starts no drag before the idle delay");
    // Past the minimum delay, it takes the next move outside the rectangle to start the drag.
    SendMove(viewport, away + QPoint(2, 0), Qt::LeftButton);
    QVERIFY(Dragged(*rig.Screen));
    // Grid row 2 holds preset index 1.
    QCOMPARE(rig.Screen->LecternaMsgDataFormat().LecternaMsg().PresetIndex, 1);
    QCOMPARE(rig.Screen->DropTextSourceText(), QStringLiteral("Carl Dahl\r\n"));
    QCOMPARE(rig.Screen->DatabaseRow(), 2);
}

void TestConfDataGrid::pressesThatStartNoDrag() {
    ConfDataRig rig;
    QVERIFY(Shown(*rig.Screen));
    QTableView* grid = rig.Grid();
    QWidget* viewport = grid->viewport();
    const QPoint at = CellCentre(grid, 2, 1);
    // Longer than the idle delay: a press still watched would have started its drag.
    constexpr std::int64_t kPastIdleDelayMs = DragDetector::kIdleDragDelayMs + 100;

    // Released at once.
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // Releasing ends the watch, so the time after it starts nothing.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    rig.DragTime.Advance(kPastIdleDelayMs);
    QVERIFY(!Dragged(*rig.Screen));

    // Held, but Esc pressed.
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // Escape sent to the grid while the button is held ends the watch.
    QTest::keyClick(grid, Qt::Key_Escape);
    rig.DragTime.Advance(kPastIdleDelayMs);
    QVERIFY(!Dragged(*rig.Screen));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);

    // Held, then another button pressed.
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // A second button pressed during the hold ends the watch.
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    rig.DragTime.Advance(kPastIdleDelayMs);
    QVERIFY(!Dragged(*rig.Screen));
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);

    // Held on the header row: no preset is selected.
    QTest::mousePress(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(30, 8));
    // The header press selects nothing, so there is no preset to drag.
    QCOMPARE(rig.Screen->DatabaseRow(), 0);
    rig.DragTime.Advance(kPastIdleDelayMs);
    QVERIFY(!Dragged(*rig.Screen));
    QTest::mouseRelease(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(30, 8));

    // The middle button alone never watches for a drag.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    // The click first selects row 2, so a preset is there to drag, yet the middle button alone
    // still starts no drag.
    QTest::mousePress(viewport, Qt::MiddleButton, {}, at);
    rig.DragTime.Advance(kPastIdleDelayMs);
    QVERIFY(!Dragged(*rig.Screen));
    QTest::mouseRelease(viewport, Qt::MiddleButton, {}, at);
}

// QTEST_MAIN creates the application these window tests need and runs each private slot as a case.
QTEST_MAIN(TestConfDataGrid)
#include "ConfDataGridTest.moc"

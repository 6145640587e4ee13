// Names that do not fit: the current speaker panel and the grids' cells answer a hover with
// the whole name when it is cut off, and with no tip when it fits.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include "databasewindow/DatabaseGridDelegate.h"
#include "runorder/RunOrder.h"
#include "runorderwindow/RunGridDelegate.h"
#include "ui/CycleRig.h"

using namespace lecterna;

namespace {

const QString kLongName = QStringLiteral("Keynote: Dr Amara Lindqvist, Chair of the Standards Committee");
const QString kShortName = QStringLiteral("Amara");

// Sends a tooltip event at `pos` of `widget` and returns the tip shown (empty for none).
QString HoverTip(QWidget& widget, QPoint pos) {
    // A tip fades out over a moment: start from none shown.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000)) return QStringLiteral("<tip stuck>");
    QHelpEvent event(QEvent::ToolTip, pos, widget.mapToGlobal(pos));
    QApplication::sendEvent(&widget, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// A grid of one narrow column with the given delegate, shown so that cells have places.
struct NarrowGrid {
    explicit NarrowGrid(QAbstractItemDelegate* delegate) {
        model.setRowCount(2);
        model.setColumnCount(1);
        model.setItem(0, 0, new QStandardItem(kLongName));
        model.setItem(1, 0, new QStandardItem(kShortName));
        view.setModel(&model);
        // The view does not own its delegate: give it one that goes with the view.
        delegate->setParent(&view);
        view.setItemDelegate(delegate);
        view.setColumnWidth(0, 120);
        view.resize(200, 120);
        view.show();
    }
    QString TipOfRow(int row) {
        const QRect cell = view.visualRect(model.index(row, 0));
        return HoverTip(*view.viewport(), cell.center());
    }
    QStandardItemModel model;
    QTableView view;
};

}  // namespace

class TestClippedNames : public QObject {
    Q_OBJECT

private slots:
    void speakerPanelShowsALongNameWhole();
    void databaseGridCellsShowClippedNamesWhole();
    void runOrderGridCellsShowClippedNamesWhole();
};

void TestClippedNames::speakerPanelShowsALongNameWhole() {
    test::CycleRig rig(2);
    rig.Form.show();
    auto* panel = rig.Form.findChild<QLabel*>(QStringLiteral("CurrentSpeaker"));
    QVERIFY(panel);
    rig.Form.SetCurrentSpeaker(kLongName.toStdString());
    QCOMPARE(HoverTip(*panel, panel->rect().center()), kLongName);
    rig.Form.SetCurrentSpeaker(kShortName.toStdString());
    QCOMPARE(HoverTip(*panel, panel->rect().center()), QString());
}

void TestClippedNames::databaseGridCellsShowClippedNamesWhole() {
    int row = -1;
    bool active = true;
    NarrowGrid grid(new DatabaseGridDelegate(row, active));
    QCOMPARE(grid.TipOfRow(0), kLongName);
    QCOMPARE(grid.TipOfRow(1), QString());
}

void TestClippedNames::runOrderGridCellsShowClippedNamesWhole() {
    RunOrderState state;
    bool active = true;
    NarrowGrid grid(new RunGridDelegate(state, active));
    QCOMPARE(grid.TipOfRow(0), kLongName);
    QCOMPARE(grid.TipOfRow(1), QString());
}

QTEST_MAIN(TestClippedNames)
#include "ClippedNamesTest.moc"

// Window tests of the main window: controls and their places for 1 to 8 stands, the two
// looks of a stand, the glass drag with real mouse events, the keyboard's default and
// cancel buttons, and the toggles of the secondary windows.
// Mouse events go through the window system, so that the pressed glass keeps the pointer
// (implicit grab) as it does for the operator.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "mainwindow/StandShape.h"
#include "stands/Protocol.h"
#include "ui/CycleRig.h"

using namespace lecterna;
using lecterna::test::CycleRig;

namespace {

// Builds object names such as "Stand3Glass" or "Nudge0UpBtn" from a prefix, a stand index and a
// suffix; an empty suffix gives the bare column name, e.g. "Stand3".
QString Name(const char* prefix, int n, const char* suffix) {
    return QString::fromLatin1(prefix) + QString::number(n) + QString::fromLatin1(suffix);
}

// Looks only at direct children of the form, so each control these tests check must be placed
// straight on the window and not inside a nested container; a missing or misnamed control gives
// nullptr.
template <typename T = QWidget>
T* Control(const QWidget& form, const QString& name) {
    return form.findChild<T*>(name, Qt::FindDirectChildrenOnly);
}

// The application palette's button colour, which the not-answering look uses as the fill and
// background of a stand's shapes and panels.
QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }
// The grey of the text and outlines of a stand that does not answer.
const QColor kGrey(128, 128, 128);

// These read the colours set on a label's palette, not the pixels painted; CentrePixel below
// covers the painted result.
QColor PanelBackground(const QLabel* panel) { return panel->palette().color(QPalette::Window); }
QColor PanelText(const QLabel* panel) { return panel->palette().color(QPalette::WindowText); }

// The colour actually painted at the centre of a widget.
QColor CentrePixel(QWidget* widget) {
    // grab() renders the widget into a pixmap, so this works without the window being shown.
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Moves the pointer to (x, y) in window coordinates; while a button is held the events go
// to the glass that was pressed.
void PointerTo(QWidget& form, int x, int y) { QTest::mouseMove(&form, QPoint(x, y)); }

// Fails the calling QVERIFY if the window system does not expose the window in time; real mouse
// events need an exposed window.
bool Shown(QWidget& form) {
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}

// Activation, and not just exposure, is needed where keys are sent to the focused widget or where
// the form reacts to being activated.
bool Active(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

}  // namespace

// Each slot builds its own CycleRig with a chosen number of displayed stands, so no state is
// carried from one test to the next.
class TestConfMain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyControlExistsUnderItsName();
    void figuresAndRightHandControlsFollowTheStandCount_data();
    void figuresAndRightHandControlsFollowTheStandCount();
    void changingTheStandCountResizesAtOnce();
    void captionsComeFromTheGivenTexts();

    void actualHeightsDrawColumnAndMarker_data();
    void actualHeightsDrawColumnAndMarker();
    void answeringLook();
    void notAnsweringLookDropsTheColumnButKeepsTheTarget();
    void targetPlacesTheGlass();
    void levelTextAloneLeavesTheGlass();

    void dragFollowsThePointerWithTheIgnoredMove();
    void dragIsRefusedBeyondZeroAnd99();
    void slowDragReachesBothEnds();
    void pressWithoutThePlainLeftButtonDoesNotDrag_data();
    void pressWithoutThePlainLeftButtonDoesNotDrag();
    void releaseOnAnotherGlassEndsTheDrag();
    void takeSendsTheDraggedLevel();

    void enterPressesTakeUnlessAnotherButtonHasTheFocus();
    void escapePressesSetupWhereverTheFocusIs();
    void homeAndNudgesReachTheCycle();
    void helpAboutAndClose();

    void runOrderButtonTogglesItsWindow();
    void activationPutsTheButtonsOfVisibleWindowsDown();

    void speakerAndDiagnosticTexts();
};

// Without this, closing the form in helpAboutAndClose would quit the application before the
// remaining tests run.
void TestConfMain::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

// A drag sets an override cursor on press and must restore it on release; a test that leaves it
// set fails here after it has run.
void TestConfMain::cleanup() {
    // No test may leave the drag pointer behind.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// ---- controls and layout ------------------------------------------------------------------

void TestConfMain::everyControlExistsUnderItsName() {
    // Eight stands, so every control of every stand is displayed.
    CycleRig rig(8);
    QWidget& form = rig.Form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Conference Stand Control"));
    // Equal minimum and maximum sizes are what make the window fixed in size.
    QCOMPARE(form.minimumSize(), form.maximumSize());  // fixed size
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // kStandCount controls exist for each index whatever the rig displays; this loop checks all of
    // them by name.
    for (int n = 0; n < kStandCount; ++n) {
        for (const char* suffix : {"Glass", "Position", ""})
            QVERIFY2(Control<StandShape>(form, Name("Stand", n, suffix)), suffix);
        for (const char* suffix : {"Base", "Data", "Level"})
            QVERIFY2(Control<QLabel>(form, Name("Stand", n, suffix)), suffix);
        QVERIFY(Control<QToolButton>(form, Name("Nudge", n, "UpBtn")));
        QVERIFY(Control<QToolButton>(form, Name("Nudge", n, "DownBtn")));
        // Base labels number the stands from 1, while the object names count from 0.
        QCOMPARE(Control<QLabel>(form, Name("Stand", n, "Base"))->text(), QString::number(n + 1));
    }
    for (const char* name : {"ActualHeightLabel", "TargetHeightLabel", "CurrentSpeakerLabel", "CurrentSpeaker",
                             "Panel1", "Panel2", "Panel3"})
        QVERIFY2(Control<QLabel>(form, QString::fromLatin1(name)), name);
    // The three diagnostic panels exist but start hidden; speakerAndDiagnosticTexts shows that
    // writing to them does not show them.
    for (const char* name : {"Panel1", "Panel2", "Panel3"})
        QVERIFY(Control(form, QString::fromLatin1(name))->isHidden());

    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {{"RunOrderBtn", "Run Order"}, {"DatabaseBtn", "Database"}, {"TakeBtn", "Take"},
                   {"HomeBtn", "Home"},          {"AbortBtn", "Abort"},       {"SetupBtn", "Setup"},
                   {"HelpBtn", "Help"},          {"AboutBtn", "About"},       {"ExitBtn", "Close"}};
    for (const auto& b : buttons) {
        auto* button = Control<QPushButton>(form, QString::fromLatin1(b.name));
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), QString::fromLatin1(b.caption));
        // Only the two secondary-window buttons are toggles; every command button must be a plain
        // push button.
        const bool toggle = QByteArray(b.name) == "RunOrderBtn" || QByteArray(b.name) == "DatabaseBtn";
        QCOMPARE(button->isCheckable(), toggle);
    }
    // Take is the default button, the one Enter presses when no other button has the focus.
    QVERIFY(Control<QPushButton>(form, QStringLiteral("TakeBtn"))->isDefault());
}

// The right-hand column starts at labels = 16 + 48 * stands, e.g. 16 + 48 * 3 = 160, and the width
// is labels + 202, e.g. 160 + 202 = 362.
void TestConfMain::figuresAndRightHandControlsFollowTheStandCount_data() {
    QTest::addColumn<int>("stands");
    QTest::addColumn<int>("labels");
    QTest::addColumn<int>("width");
    QTest::newRow("1 stand") << 1 << 64 << 266;
    QTest::newRow("3 stands") << 3 << 160 << 362;
    QTest::newRow("8 stands") << 8 << 400 << 602;
}

void TestConfMain::figuresAndRightHandControlsFollowTheStandCount() {
    QFETCH(int, stands);
    QFETCH(int, labels);
    QFETCH(int, width);
    CycleRig rig(stands);
    QWidget& form = rig.Form;
    // The height of 373 does not depend on the stand count.
    QCOMPARE(form.size(), QSize(width, 373));

    for (int n = 0; n < kStandCount; ++n) {
        // Stands are 48 pixels apart, so stand 7 starts at 8 + 336 = 344.
        const int x = 48 * n;
        // Controls of stands beyond the displayed count are hidden, not removed, and still hold
        // their places.
        const bool shown = n < stands;
        for (const QString& name : {Name("Stand", n, "Glass"), Name("Stand", n, "Position"), Name("Stand", n, ""),
                                    Name("Stand", n, "Base"), Name("Stand", n, "Data"), Name("Stand", n, "Level"),
                                    Name("Nudge", n, "UpBtn"), Name("Nudge", n, "DownBtn")})
            QVERIFY2(Control(form, name)->isHidden() != shown, qPrintable(name));
        // heights 0 at start: column flat on the base, marker and glass directly on it
        QCOMPARE(Control(form, Name("Stand", n, "Base"))->geometry(), QRect(8 + x, 232, 32, 25));
        QCOMPARE(Control(form, Name("Stand", n, "Data"))->geometry(), QRect(8 + x, 268, 32, 21));
        QCOMPARE(Control(form, Name("Stand", n, "Level"))->geometry(), QRect(8 + x, 300, 32, 21));
        QCOMPARE(Control(form, Name("Nudge", n, "UpBtn"))->geometry(), QRect(14 + x, 328, 20, 16));
        QCOMPARE(Control(form, Name("Nudge", n, "DownBtn"))->geometry(), QRect(14 + x, 348, 20, 16));
        if (shown) {
            // At height 0 the column has no height and sits on top of the base at y 232; the
            // marker and glass, 32 high, end at 232.
            QCOMPARE(Control(form, Name("Stand", n, ""))->geometry(), QRect(21 + x, 232, 6, 0));
            QCOMPARE(Control(form, Name("Stand", n, "Position"))->geometry(), QRect(8 + x, 200, 32, 32));
            QCOMPARE(Control(form, Name("Stand", n, "Glass"))->geometry(), QRect(8 + x, 200, 32, 32));
            QCOMPARE(Control<QLabel>(form, Name("Stand", n, "Data"))->text(), QStringLiteral("0"));
        }
        // The level panel stays empty until a target is given or the glass is dragged, even though
        // the data panel shows "0".
        QCOMPARE(Control<QLabel>(form, Name("Stand", n, "Level"))->text(), QString());
    }

    // The caption labels line up with the data row (268) and the level row (300) of the stands.
    QCOMPARE(Control(form, "ActualHeightLabel")->pos(), QPoint(labels, 268));
    QCOMPARE(Control(form, "TargetHeightLabel")->pos(), QPoint(labels, 300));
    QCOMPARE(Control(form, "CurrentSpeaker")->geometry(), QRect(labels + 8, 32, 185, 28));
    QCOMPARE(Control(form, "CurrentSpeakerLabel")->pos(), QPoint(labels + 40, 8));
    QCOMPARE(Control(form, "RunOrderBtn")->geometry(), QRect(labels + 24, 128, 90, 25));
    QCOMPARE(Control(form, "DatabaseBtn")->geometry(), QRect(labels + 24, 160, 90, 25));
    const struct {
        const char* name;
        int top;
    } commands[] = {{"TakeBtn", 96},  {"HomeBtn", 128},  {"AbortBtn", 160}, {"SetupBtn", 240},
                    {"HelpBtn", 272}, {"AboutBtn", 304}, {"ExitBtn", 336}};
    // The command buttons share one column at labels + 134 with gaps in the tops, e.g. between
    // Abort at 160 and Setup at 240.
    for (const auto& c : commands)
        QCOMPARE(Control(form, QString::fromLatin1(c.name))->geometry(), QRect(labels + 134, c.top, 60, 25));
    // the last button ends 8 pixels inside the window
    QCOMPARE(Control(form, "ExitBtn")->geometry().right() + 1 + 8, width);
}

void TestConfMain::changingTheStandCountResizesAtOnce() {
    CycleRig rig(8);
    QVERIFY(Shown(rig.Form));
    // The cycle's count is set first and then the form is asked to apply it; the form's call takes
    // no count and reads it from the cycle.
    rig.Cycle.SetStandsDisplayed(2);
    rig.Form.SetStandsDisplayed();
    // Two stands: labels = 16 + 96 = 112, width = 112 + 202 = 314, and Take sits at 112 + 134.
    QCOMPARE(rig.Form.size(), QSize(314, 373));
    QVERIFY(Control(rig.Form, "Stand1Glass")->isVisible());
    QVERIFY(!Control(rig.Form, "Stand2Glass")->isVisible());
    QCOMPARE(Control(rig.Form, "TakeBtn")->x(), 112 + 134);
    rig.Cycle.SetStandsDisplayed(8);
    rig.Form.SetStandsDisplayed();
    QCOMPARE(rig.Form.size(), QSize(602, 373));
    QVERIFY(Control(rig.Form, "Stand7Glass")->isVisible());
}

void TestConfMain::captionsComeFromTheGivenTexts() {
    // The third flag tells the rig to open the port; the texts give the actual-height,
    // target-height and speaker captions, here with non-ASCII text and an empty speaker caption.
    CycleRig rig(8, true, MainWindowTexts{"Ist-Höhe", "Soll-Höhe", ""});
    QCOMPARE(Control<QLabel>(rig.Form, "ActualHeightLabel")->text(), QStringLiteral("Ist-Höhe"));
    QCOMPARE(Control<QLabel>(rig.Form, "TargetHeightLabel")->text(), QStringLiteral("Soll-Höhe"));
    QCOMPARE(Control<QLabel>(rig.Form, "CurrentSpeakerLabel")->text(), QString());
    // a label never gets narrower than designed
    QVERIFY(Control(rig.Form, "CurrentSpeakerLabel")->width() >= 117);
}

// ---- heights and looks --------------------------------------------------------------------

void TestConfMain::actualHeightsDrawColumnAndMarker_data() {
    // Each height unit is two pixels: the column's top is 232 - 2 * height and the marker's top is
    // 200 - 2 * height.
    QTest::addColumn<int>("height");
    QTest::addColumn<QRect>("column");
    QTest::addColumn<int>("positionTop");
    QTest::newRow("0: flat") << 0 << QRect(21 + 48, 232, 6, 0) << 200;
    QTest::newRow("1") << 1 << QRect(21 + 48, 230, 6, 2) << 198;
    // 57 units: 2 * 57 = 114 pixels of column, top 232 - 114 = 118, marker top 200 - 114 = 86.
    QTest::newRow("57") << 57 << QRect(21 + 48, 118, 6, 114) << 86;
    // 99 units, the top of the range: marker top 200 - 198 = 2.
    QTest::newRow("99: marker 2 below the top") << 99 << QRect(21 + 48, 34, 6, 198) << 2;
}

void TestConfMain::actualHeightsDrawColumnAndMarker() {
    QFETCH(int, height);
    QFETCH(QRect, column);
    QFETCH(int, positionTop);
    CycleRig rig(3);
    // BringOnline marks stand 1 as answering with this height; the test then checks only what the
    // form drew from it.
    rig.BringOnline(1, height);
    QCOMPARE(Control(rig.Form, "Stand1")->geometry(), column);
    QCOMPARE(Control(rig.Form, "Stand1Position")->geometry(), QRect(8 + 48, positionTop, 32, 32));
    QCOMPARE(Control<QLabel>(rig.Form, "Stand1Data")->text(), QString::number(height));
    // stand 1 untouched
    QCOMPARE(Control(rig.Form, "Stand0")->geometry(), QRect(21, 232, 6, 0));
}

void TestConfMain::answeringLook() {
    CycleRig rig(3);
    rig.BringOnline(2, 40);
    QWidget& form = rig.Form;
    // The answering look enables every shape and panel of the stand and its two nudge buttons.
    for (const char* suffix : {"Position", "", "Base", "Level", "Data"})
        QVERIFY2(Control(form, Name("Stand", 2, suffix))->isEnabled(), suffix);
    QVERIFY(Control(form, "Nudge2UpBtn")->isEnabled());
    QVERIFY(Control(form, "Nudge2DownBtn")->isEnabled());
    for (const char* suffix : {"Level", "Data"}) {
        auto* panel = Control<QLabel>(form, Name("Stand", 2, suffix));
        QCOMPARE(PanelBackground(panel), QColor(Qt::white));
        QCOMPARE(PanelText(panel), QColor(Qt::black));
    }
    auto* base = Control<QLabel>(form, "Stand2Base");
    QCOMPARE(PanelBackground(base), QColor(Qt::black));
    QCOMPARE(PanelText(base), QColor(Qt::white));
    auto* column = Control<StandShape>(form, "Stand2");
    auto* position = Control<StandShape>(form, "Stand2Position");
    auto* glass = Control<StandShape>(form, "Stand2Glass");
    QCOMPARE(column->FillColour(), QColor(Qt::black));
    QCOMPARE(position->FillColour(), QColor(255, 255, 0));
    QCOMPARE(position->OutlineColour(), QColor(Qt::black));
    QCOMPARE(glass->OutlineColour(), QColor(Qt::black));
    QCOMPARE(glass->OutlineStyle(), Qt::DotLine);
    // The glass has a dotted outline and no fill (an invalid colour), so the marker and column
    // stay visible behind it.
    QVERIFY(!glass->FillColour().isValid());
    // and that is what is painted
    QCOMPARE(CentrePixel(position), QColor(255, 255, 0));
    QCOMPARE(CentrePixel(column), QColor(Qt::black));
    // the neighbours keep the not-answering look
    QVERIFY(!Control(form, "Stand1Base")->isEnabled());
    QVERIFY(!Control(form, "Nudge1UpBtn")->isEnabled());
}

void TestConfMain::notAnsweringLookDropsTheColumnButKeepsTheTarget() {
    CycleRig rig(3);
    rig.BringOnline(0, 40);
    // The glass is recorded before the stand drops offline to prove that going offline leaves the
    // target drawing alone.
    const QRect glassBefore = Control(rig.Form, "Stand0Glass")->geometry();
    rig.Cycle.SetStandOffline(0);
    QWidget& form = rig.Form;
    for (const char* suffix : {"Position", "", "Base", "Level", "Data"})
        QVERIFY2(!Control(form, Name("Stand", 0, suffix))->isEnabled(), suffix);
    QVERIFY(!Control(form, "Nudge0UpBtn")->isEnabled());
    QVERIFY(!Control(form, "Nudge0DownBtn")->isEnabled());
    // The glass is the one control of a not-answering stand that stays enabled, so a new target
    // can still be dragged in.
    QVERIFY(Control(form, "Stand0Glass")->isEnabled());  // still draggable
    for (const char* suffix : {"Level", "Data", "Base"}) {
        auto* panel = Control<QLabel>(form, Name("Stand", 0, suffix));
        // Level, data and base all take the button face and grey, including the base, which is
        // black with white text when answering.
        QCOMPARE(PanelBackground(panel), ButtonFace());
        QCOMPARE(PanelText(panel), kGrey);
    }
    auto* position = Control<StandShape>(form, "Stand0Position");
    QCOMPARE(position->FillColour(), ButtonFace());
    QCOMPARE(position->OutlineColour(), kGrey);
    QCOMPARE(Control<StandShape>(form, "Stand0")->FillColour(), ButtonFace());
    QCOMPARE(Control<StandShape>(form, "Stand0Glass")->OutlineColour(), kGrey);
    QCOMPARE(CentrePixel(position), ButtonFace());

    // The column and marker fall back to the height-0 drawing and the data panel to "0", while
    // glass and level keep the target of 40.
    QCOMPARE(Control(form, "Stand0")->geometry(), QRect(21, 232, 6, 0));
    QCOMPARE(Control(form, "Stand0Position")->y(), 200);
    QCOMPARE(Control<QLabel>(form, "Stand0Data")->text(), QStringLiteral("0"));
    QCOMPARE(Control(form, "Stand0Glass")->geometry(), glassBefore);
    QCOMPARE(Control<QLabel>(form, "Stand0Level")->text(), QStringLiteral("40"));
}

void TestConfMain::targetPlacesTheGlass() {
    CycleRig rig(8);
    QVERIFY(Shown(rig.Form));
    // A target is written into the cycle's stand record and then the form is told which stand
    // changed; the order matters, as SetTargetHeight reads the record.
    rig.Cycle.Stands()[7].TargetHeight = 99;
    rig.Cycle.SetTargetHeight(7);
    // 99 units put the glass at 200 - 198 = 2, in stand 7's column at 8 + 48 * 7.
    QCOMPARE(Control(rig.Form, "Stand7Glass")->geometry(), QRect(8 + 336, 2, 32, 32));
    QCOMPARE(Control<QLabel>(rig.Form, "Stand7Level")->text(), QStringLiteral("99"));

    // Home: every displayed glass on its base and "0", the target itself kept
    for (int n = 0; n < 8; ++n) rig.BringOnline(n, 30 + n);
    // Home is dropped while the port is closed (see homeAndNudgesReachTheCycle), so the rig must
    // have it open here.
    QVERIFY(rig.Cycle.CommsOpen());
    QTest::mouseClick(Control(rig.Form, "HomeBtn"), Qt::LeftButton);
    for (int n = 0; n < 8; ++n) {
        QCOMPARE(Control(rig.Form, Name("Stand", n, "Glass"))->y(), 200);
        QCOMPARE(Control<QLabel>(rig.Form, Name("Stand", n, "Level"))->text(), QStringLiteral("0"));
        // Home changes only the drawing and the level text; the stored targets are kept.
        QCOMPARE(rig.Cycle.Stands()[n].TargetHeight, 30 + n);
    }
    // later replies redraw the columns but leave the glasses on their bases
    rig.Cycle.Stands()[3].ActualHeight = 50;
    // Stand 3's actual height of 50 gives a column of 2 * 50 = 100 pixels, while its glass stays
    // on the base.
    rig.Cycle.SetStandHeights(true);
    QCOMPARE(Control(rig.Form, "Stand3")->height(), 100);
    QCOMPARE(Control(rig.Form, "Stand3Glass")->y(), 200);
}

void TestConfMain::levelTextAloneLeavesTheGlass() {
    CycleRig rig(3);
    rig.BringOnline(1, 25);
    const QRect glass = Control(rig.Form, "Stand1Glass")->geometry();
    rig.Cycle.Stands()[1].LevelText = "64";
    // ShowLevelText is called through the StandDisplay interface, the form's side that the cycle
    // sees.
    StandDisplay& display = rig.Form;
    display.ShowLevelText(1);
    QCOMPARE(Control<QLabel>(rig.Form, "Stand1Level")->text(), QStringLiteral("64"));
    QCOMPARE(Control(rig.Form, "Stand1Glass")->geometry(), glass);
    // Index 8 is past the last stand; the call must leave everything as it is and must not fail.
    display.ShowLevelText(8);  // no such stand: nothing happens
}

// ---- glass drag ---------------------------------------------------------------------------

void TestConfMain::dragFollowsThePointerWithTheIgnoredMove() {
    CycleRig rig(3);
    QVERIFY(Shown(rig.Form));
    rig.BringOnline(1, 40);
    QWidget& form = rig.Form;
    auto* glass = Control(form, "Stand1Glass");
    auto* level = Control<QLabel>(form, "Stand1Level");
    // Target 40 places the glass at 200 - 80 = 120; pressing at its centre (16, 16) is window y
    // 136.
    QCOMPARE(glass->y(), 120);
    // The pointer stays on the glass's centre line so that only vertical moves are tested.
    const int x = glass->x() + 16;

    QTest::mousePress(glass, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));  // window y 136
    // Only a plain left press starts a drag, and the override cursor shows it for as long as the
    // button is held.
    QVERIFY(rig.Form.Drag().GlassDragActive());
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);

    // One pointer pixel is one unit and moves the glass two pixels: 136 to 135 gives 41 and y 120
    // - 2 = 118.
    PointerTo(form, x, 135);  // one up: glass two up
    QCOMPARE(glass->y(), 118);
    QCOMPARE(level->text(), QStringLiteral("41"));
    // Each step also writes the new level into the cycle's record as text, ahead of any Take.
    QCOMPARE(rig.Cycle.Stands()[1].LevelText, std::string("41"));
    // A move that follows a step is ignored, but its position becomes the reference for the next
    // one.
    PointerTo(form, x, 125);  // ignored, however far
    QCOMPARE(glass->y(), 118);
    QCOMPARE(level->text(), QStringLiteral("41"));
    // Counted from the ignored 125, the pointer goes up one: level 42, glass 118 - 2 = 116.
    PointerTo(form, x, 124);  // relative to the glass: 6 -> 5
    QCOMPARE(glass->y(), 116);
    QCOMPARE(level->text(), QStringLiteral("42"));
    PointerTo(form, x, 134);  // ignored
    // 134 is ignored after the step; from 134 to 137 is three down: 42 - 3 = 39, glass 116 + 6 =
    // 122.
    PointerTo(form, x, 137);  // down 3: glass down 6
    QCOMPARE(glass->y(), 122);
    QCOMPARE(level->text(), QStringLiteral("39"));

    QTest::mouseRelease(glass, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    QVERIFY(!rig.Form.Drag().GlassDragActive());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // After release the pointer no longer moves the glass.
    PointerTo(form, x, 100);
    QCOMPARE(glass->y(), 122);

    // nothing went to the stand and the target is unchanged until Take
    QCOMPARE(rig.Cycle.Stands()[1].TargetHeight, 40);
    // The drag only changes the drawing and the level; nothing is sent and the target stays at 40
    // until Take.
    QVERIFY(rig.Port.Frames.empty());
    // the column still shows the actual height
    QCOMPARE(Control(form, "Stand1")->height(), 80);
}

void TestConfMain::dragIsRefusedBeyondZeroAnd99() {
    CycleRig rig(2);
    QVERIFY(Shown(rig.Form));
    QWidget& form = rig.Form;
    auto* glass = Control(form, "Stand0Glass");
    auto* level = Control<QLabel>(form, "Stand0Level");
    const int x = glass->x() + 16;
    // on the base: a step down is refused, and the pointer is still followed
    QCOMPARE(glass->y(), 200);
    QTest::mousePress(glass, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    // Four down from 216 would go below 0, so the step is refused, but 220 is kept as the
    // reference.
    PointerTo(form, x, 220);
    QCOMPARE(glass->y(), 200);
    QCOMPARE(level->text(), QString());
    // A refused step moved nothing, so this move is not ignored; one up from 220 gives level 1 and
    // y 198.
    PointerTo(form, x, 219);  // not ignored (nothing moved) and counted from 220
    QCOMPARE(glass->y(), 198);
    QCOMPARE(level->text(), QStringLiteral("1"));
    QTest::mouseRelease(glass, Qt::LeftButton);

    // at 99: a step up is refused
    rig.Cycle.Stands()[0].TargetHeight = 99;
    // Setting the target through the cycle moves the glass straight to y 2, within this same test.
    rig.Cycle.SetTargetHeight(0);
    QCOMPARE(glass->y(), 2);
    QTest::mousePress(glass, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    // The press was at window y 18; one up would exceed 99 and is refused, as is every further
    // move up.
    PointerTo(form, x, 17);
    QCOMPARE(glass->y(), 2);
    QCOMPARE(level->text(), QStringLiteral("99"));
    PointerTo(form, x, 5);
    QCOMPARE(glass->y(), 2);
    QTest::mouseRelease(glass, Qt::LeftButton);
}

void TestConfMain::slowDragReachesBothEnds() {
    CycleRig rig(1);
    QVERIFY(Shown(rig.Form));
    QWidget& form = rig.Form;
    auto* glass = Control(form, "Stand0Glass");
    auto* level = Control<QLabel>(form, "Stand0Level");
    const int x = glass->x() + 16;
    // The pointer starts at the glass's centre in window coordinates and moves one pixel per step.
    int pointer = glass->y() + 16;
    QTest::mousePress(glass, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    // Since a move that steps the glass makes the next one ignored, at most half of the 260 moves
    // count, which is still more than 99 steps.
    for (int i = 0; i < 260; ++i) {
        PointerTo(form, x, --pointer);
        const int shown = level->text().toInt();
        // The level must stay in 0..99 at every step, not only at the end.
        QVERIFY(shown >= 0 && shown <= 99);
    }
    QCOMPARE(level->text(), QStringLiteral("99"));
    QCOMPARE(glass->y(), 2);
    // The same number of moves back down must bring the glass from 99 back to 0.
    for (int i = 0; i < 260; ++i) PointerTo(form, x, ++pointer);
    QCOMPARE(level->text(), QStringLiteral("0"));
    QCOMPARE(glass->y(), 200);
    QTest::mouseRelease(glass, Qt::LeftButton);
}

void TestConfMain::pressWithoutThePlainLeftButtonDoesNotDrag_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    // Every non-left button and every left press with a modifier must leave the glass where it is.
    QTest::newRow("right") << int(Qt::RightButton) << int(Qt::NoModifier);
    QTest::newRow("middle") << int(Qt::MiddleButton) << int(Qt::NoModifier);
    QTest::newRow("shift+left") << int(Qt::LeftButton) << int(Qt::ShiftModifier);
    QTest::newRow("ctrl+left") << int(Qt::LeftButton) << int(Qt::ControlModifier);
    QTest::newRow("alt+left") << int(Qt::LeftButton) << int(Qt::AltModifier);
}

void TestConfMain::pressWithoutThePlainLeftButtonDoesNotDrag() {
    QFETCH(int, button);
    QFETCH(int, modifiers);
    CycleRig rig(3);
    QVERIFY(Shown(rig.Form));
    rig.BringOnline(0, 30);
    auto* glass = Control(rig.Form, "Stand0Glass");
    // The data columns are stored as int, so they are turned back into the Qt enum types here.
    const auto b = Qt::MouseButton(button);
    const auto m = Qt::KeyboardModifiers(modifiers);
    const int top = glass->y();
    QTest::mousePress(glass, b, m, QPoint(16, 16));
    QVERIFY(!rig.Form.Drag().GlassDragActive());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // A move 14 pixels up that would be 14 units in a drag.
    QTest::mouseMove(glass, QPoint(16, 2));
    QCOMPARE(glass->y(), top);
    // The target of 30 set by BringOnline stays in the level panel.
    QCOMPARE(Control<QLabel>(rig.Form, "Stand0Level")->text(), QStringLiteral("30"));
    QTest::mouseRelease(glass, b, m, QPoint(16, 2));
}

void TestConfMain::releaseOnAnotherGlassEndsTheDrag() {
    CycleRig rig(3);
    QVERIFY(Shown(rig.Form));
    auto* glass0 = Control(rig.Form, "Stand0Glass");
    auto* glass2 = Control(rig.Form, "Stand2Glass");
    QTest::mousePress(glass0, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    // Six pixels up within glass 0: level 6 and y 200 - 12 = 188.
    QTest::mouseMove(glass0, QPoint(16, 10));
    QCOMPARE(glass0->y(), 188);
    // The release is delivered over glass 2, and the drag of glass 0 must still end.
    QTest::mouseRelease(glass2, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    QVERIFY(!rig.Form.Drag().GlassDragActive());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // a press on another glass brings it to the front of the figure
    QTest::mousePress(glass2, Qt::RightButton, Qt::NoModifier, QPoint(16, 16));
    // childAt returns the topmost child at that point, so glass 2 must now be raised above the
    // other widgets there.
    QCOMPARE(rig.Form.childAt(glass2->geometry().center()), glass2);
    QTest::mouseRelease(glass2, Qt::RightButton, Qt::NoModifier, QPoint(16, 16));
}

void TestConfMain::takeSendsTheDraggedLevel() {
    CycleRig rig(2);
    QVERIFY(Shown(rig.Form));
    rig.BringOnline(0, 20);
    rig.BringOnline(1, 50);
    auto* glass = Control(rig.Form, "Stand1Glass");
    // Stand 1's target of 50 places its glass at y 100.
    QTest::mousePress(glass, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    // Five pixels up from the centre: 50 + 5 = 55.
    QTest::mouseMove(glass, QPoint(16, 11));  // up 5 units
    QTest::mouseRelease(glass, Qt::LeftButton, Qt::NoModifier, QPoint(16, 11));
    QCOMPARE(Control<QLabel>(rig.Form, "Stand1Level")->text(), QStringLiteral("55"));

    QTest::mouseClick(Control(rig.Form, "TakeBtn"), Qt::LeftButton);
    // The button only queues the command; frames go out on the cycle's next poll step.
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::Take);
    rig.Cycle.PollStep();
    // One height frame per displayed stand, in stand order: the frames name the stands from 1,
    // with stand 0's unchanged 20 and stand 1's dragged 55.
    const std::vector<std::string> expected{BuildHeightFrame(1, 20, kDefaultScaleFactor),
                                            BuildHeightFrame(2, 55, kDefaultScaleFactor)};
    QCOMPARE(rig.Port.Frames, expected);
}

// ---- keyboard and buttons -----------------------------------------------------------------

void TestConfMain::enterPressesTakeUnlessAnotherButtonHasTheFocus() {
    CycleRig rig(2);
    rig.BringOnline(0, 10);
    QVERIFY(Active(rig.Form));

    auto pressEnter = [](int key) {
        // With no widget given, QTest sends the key to the widget that has the focus.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(key));  // to the focused widget
    };
    const struct {
        const char* focus;  // nullptr: no widget has the focus
        int key;
        StandCommand expected;
    } cases[] = {
        {nullptr, Qt::Key_Return, StandCommand::Take},   {nullptr, Qt::Key_Enter, StandCommand::Take},
        {"TakeBtn", Qt::Key_Return, StandCommand::Take}, {"AbortBtn", Qt::Key_Return, StandCommand::Abort},
        {"HomeBtn", Qt::Key_Enter, StandCommand::Home},  {"Nudge0UpBtn", Qt::Key_Return, StandCommand::NudgeUp}};
    for (const auto& c : cases) {
        // The command is reset before each case so that each press is seen on its own.
        rig.Cycle.SetPendingCommand(StandCommand::None);
        // Focus is cleared first so that a case without a focus target really runs with no focused
        // widget.
        if (QWidget* focused = rig.Form.focusWidget()) focused->clearFocus();
        if (c.focus) {
            QWidget* target = Control(rig.Form, QString::fromLatin1(c.focus));
            target->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), target);
        }
        pressEnter(c.key);
        QCOMPARE(rig.Cycle.PendingCommand(), c.expected);
    }

    // a focused toggle takes Enter for itself
    rig.Cycle.SetPendingCommand(StandCommand::None);
    auto* runOrder = Control<QPushButton>(rig.Form, "RunOrderBtn");
    runOrder->setFocus(Qt::TabFocusReason);
    pressEnter(Qt::Key_Return);
    // A focused toggle is checked by Enter and the default Take is not pressed, so no command is
    // queued.
    QVERIFY(runOrder->isChecked());
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::None);
}

void TestConfMain::escapePressesSetupWhereverTheFocusIs() {
    CycleRig rig(2);
    QVERIFY(Active(rig.Form));
    // Setup is reported as a signal rather than as a cycle command.
    QSignalSpy setup(&rig.Form, &TConferenceForm::SetupRequested);
    // Escape reaches Setup whether the focus is on a command button, a toggle or Close.
    for (const char* focus : {"TakeBtn", "RunOrderBtn", "ExitBtn"}) {
        Control(rig.Form, QString::fromLatin1(focus))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
    }
    QCOMPARE(setup.count(), 3);
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::None);
    // Escape must not close the window, which a dialog's default Escape handling would do.
    QVERIFY(rig.Form.isVisible());
    QTest::mouseClick(Control(rig.Form, "SetupBtn"), Qt::LeftButton);
    QCOMPARE(setup.count(), 4);
}

void TestConfMain::homeAndNudgesReachTheCycle() {
    {
        // False means the rig's port did not open.
        CycleRig closed(2, false);  // port did not open: Take, Home and Abort are dropped
        QVERIFY(Shown(closed.Form));
        closed.BringOnline(0, 30);
        QTest::mouseClick(Control(closed.Form, "HomeBtn"), Qt::LeftButton);
        // With the port closed Home is dropped entirely, so the level panel keeps the target of
        // 30.
        QCOMPARE(Control<QLabel>(closed.Form, "Stand0Level")->text(), QStringLiteral("30"));
        QTest::mouseClick(Control(closed.Form, "TakeBtn"), Qt::LeftButton);
        QCOMPARE(closed.Cycle.PendingCommand(), StandCommand::None);
    }
    CycleRig rig(3);
    QVERIFY(Shown(rig.Form));
    rig.BringOnline(2, 30);
    // A speaker is set so that Home can be seen to clear it.
    rig.Form.SetCurrentSpeaker("Dr. Adaeze Okafor");
    QTest::mouseClick(Control(rig.Form, "Nudge2DownBtn"), Qt::LeftButton);
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::NudgeDown);
    // A nudge also records which stand it is for.
    QCOMPARE(rig.Cycle.NudgeStand(), 2);
    QTest::mouseClick(Control(rig.Form, "Nudge2UpBtn"), Qt::LeftButton);
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::NudgeUp);
    // a stand that does not answer has its nudges disabled
    QTest::mouseClick(Control(rig.Form, "Nudge1UpBtn"), Qt::LeftButton);
    // Stand 1 does not answer, so its disabled nudge button takes no click and the recorded stand
    // stays 2.
    QCOMPARE(rig.Cycle.NudgeStand(), 2);
    QTest::mouseClick(Control(rig.Form, "AbortBtn"), Qt::LeftButton);
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::Abort);
    QTest::mouseClick(Control(rig.Form, "HomeBtn"), Qt::LeftButton);
    QCOMPARE(rig.Cycle.PendingCommand(), StandCommand::Home);
    // Home clears the speaker text and resets stand 2's level to "0".
    QCOMPARE(Control<QLabel>(rig.Form, "CurrentSpeaker")->text(), QString());
    QCOMPARE(Control<QLabel>(rig.Form, "Stand2Level")->text(), QStringLiteral("0"));
}

void TestConfMain::helpAboutAndClose() {
    CycleRig rig(2);
    QVERIFY(Active(rig.Form));
    QSignalSpy help(&rig.Form, &TConferenceForm::HelpRequested);
    QSignalSpy about(&rig.Form, &TConferenceForm::AboutRequested);
    QSignalSpy closing(&rig.Form, &TConferenceForm::FormCloseQuery);

    QTest::mouseClick(Control(rig.Form, "HelpBtn"), Qt::LeftButton);
    // F1 gives the same help request as the button.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_F1);
    QCOMPARE(help.count(), 2);
    // Both requests carry the same argument, 10.
    QCOMPARE(help.at(0).at(0).toInt(), 10);
    QCOMPARE(help.at(1).at(0).toInt(), 10);

    QTest::mouseClick(Control(rig.Form, "AboutBtn"), Qt::LeftButton);
    QTest::mouseClick(Control(rig.Form, "AboutBtn"), Qt::LeftButton);
    // Each click sends its own request; the second is not swallowed.
    QCOMPARE(about.count(), 2);  // one box per click

    // a close query that says no keeps the window open
    int asked = 0;
    bool allow = false;
    // The close query is asked once for each Close click, and the window closes only when it
    // returns true.
    rig.Form.SetCloseQuery([&] {
        ++asked;
        return allow;
    });
    QTest::mouseClick(Control(rig.Form, "ExitBtn"), Qt::LeftButton);
    QCOMPARE(asked, 1);
    // A refused close does not send FormCloseQuery.
    QCOMPARE(closing.count(), 0);
    QVERIFY(rig.Form.isVisible());
    allow = true;
    QTest::mouseClick(Control(rig.Form, "ExitBtn"), Qt::LeftButton);
    QCOMPARE(asked, 2);
    QCOMPARE(closing.count(), 1);
    QVERIFY(!rig.Form.isVisible());
}

// ---- secondary windows --------------------------------------------------------------------

void TestConfMain::runOrderButtonTogglesItsWindow() {
    CycleRig rig(2);
    QVERIFY(Shown(rig.Form));
    auto* button = Control<QPushButton>(rig.Form, "RunOrderBtn");
    // before the window exists the toggle changes nothing else
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!button->isChecked());

    // Plain top-level widgets stand for the secondary windows; the form only shows and hides them.
    QWidget runOrder;
    QWidget database;
    rig.Form.SetRunOrderWindow(&runOrder);
    rig.Form.SetDatabaseWindow(&database);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    QVERIFY(runOrder.isVisible());
    // Each toggle acts on its own window only.
    QVERIFY(!database.isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!button->isChecked());
    QVERIFY(!runOrder.isVisible());

    // closed by its own close box: the button comes up; the button shows it again
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(runOrder.isVisible());
    // Closing the window itself must bring its button up; close() returns true when the widget was
    // closed.
    QVERIFY(runOrder.close());
    QVERIFY(!button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(runOrder.isVisible());
    QVERIFY(button->isChecked());

    auto* databaseBtn = Control<QPushButton>(rig.Form, "DatabaseBtn");
    QTest::mouseClick(databaseBtn, Qt::LeftButton);
    QVERIFY(database.isVisible());
    database.close();
    QVERIFY(!databaseBtn->isChecked());
    // Closing the database window releases only the database toggle.
    QVERIFY(button->isChecked());  // the other toggle is not touched
}

void TestConfMain::activationPutsTheButtonsOfVisibleWindowsDown() {
    CycleRig rig(2);
    QWidget runOrder;
    QWidget database;
    rig.Form.SetRunOrderWindow(&runOrder);
    rig.Form.SetDatabaseWindow(&database);
    QVERIFY(Active(rig.Form));
    // Activating the run-order window takes activation away from the form, so the form is
    // activated again below.
    QVERIFY(Active(runOrder));  // shown by someone else, e.g. at start
    QVERIFY(!Control<QPushButton>(rig.Form, "RunOrderBtn")->isChecked());
    QVERIFY(Active(rig.Form));
    // On activation the form checks the button of each secondary window that is visible, here
    // after someone other than the button showed it.
    QVERIFY(Control<QPushButton>(rig.Form, "RunOrderBtn")->isChecked());
    QVERIFY(!Control<QPushButton>(rig.Form, "DatabaseBtn")->isChecked());

    // activation never releases a button
    auto* databaseBtn = Control<QPushButton>(rig.Form, "DatabaseBtn");
    databaseBtn->setChecked(true);
    // FormActivate is called directly; the database window is hidden but its checked button stays
    // down.
    rig.Form.FormActivate();
    QVERIFY(databaseBtn->isChecked());
}

void TestConfMain::speakerAndDiagnosticTexts() {
    CycleRig rig(1);
    rig.Form.SetCurrentSpeaker("Zoë Brontë");
    QCOMPARE(Control<QLabel>(rig.Form, "CurrentSpeaker")->text(), QStringLiteral("Zoë Brontë"));
    rig.Form.ShowDiagnostic(3, "=E1\r\n");
    // An explicit length of 3 keeps the byte string's exact bytes, including the non-ASCII one.
    rig.Form.ShowDiagnostic(2, std::string("*1\xb0", 3));
    QCOMPARE(Control<QLabel>(rig.Form, "Panel3")->text(), QStringLiteral("=E1\r\n"));
    // The panel text is the bytes read as Latin-1.
    QCOMPARE(Control<QLabel>(rig.Form, "Panel2")->text(), QString::fromLatin1("*1\xb0", 3));
    // Writing a diagnostic does not show its panel.
    QVERIFY(Control(rig.Form, "Panel3")->isHidden());
    // Panels are numbered 1 to 3; number 4 must do nothing.
    rig.Form.ShowDiagnostic(4, "ignored");  // no such panel
}

QTEST_MAIN(TestConfMain)
#include "ConfMainTest.moc"

// Stored window places: on a screen they are restored exactly; off every screen (another
// monitor, another resolution) the window is moved just onto the nearest screen.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "widgets/WindowPlace.h"

using namespace lecterna;

namespace {
// Height in pixels that must stay on a screen for a window to be reachable; the rows below follow
// from it: a top of 1000 keeps 1000 + 30 = 1030 ≤ 1080, and a window pulled up from below lands at
// 1080 − 30 = 1050.
constexpr int kTitle = 30;
const QList<QRect> kOneScreen{QRect(0, 0, 1920, 1080)};
// A second monitor to the left and a little higher.
const QList<QRect> kTwoScreens{QRect(0, 0, 1920, 1080), QRect(-1280, -200, 1280, 1024)};
}  // namespace

class TestWindowPlace : public QObject {
    Q_OBJECT

private slots:
    void reachablePosition_data();
    void reachablePosition();
    void appliedPlaceOnScreenIsExactAndOffScreenIsMovedOn();
};

// Each row gives a stored frame, the screens it must land on, and the top-left corner
// ReachablePosition has to return.
void TestWindowPlace::reachablePosition_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("on screen, kept") << QRect(300, 200, 500, 400) << kOneScreen << QPoint(300, 200);
    QTest::newRow("partly off right but 100 px on, kept")
        << QRect(1800, 200, 500, 400) << kOneScreen << QPoint(1800, 200);
    QTest::newRow("bottom off but title bar on, kept") << QRect(100, 1000, 500, 400) << kOneScreen << QPoint(100, 1000);
    QTest::newRow("on the second monitor, kept") << QRect(-1000, -100, 500, 400) << kTwoScreens << QPoint(-1000, -100);
    // The frame is moved left until its right edge meets the screen's: 1920 − 500 = 1420, and y
    // stays at 200.
    QTest::newRow("only 50 px on, moved in") << QRect(1870, 200, 500, 400) << kOneScreen << QPoint(1420, 200);
    QTest::newRow("monitor gone, moved to left edge") << QRect(-1000, -100, 500, 400) << kOneScreen << QPoint(0, 0);
    QTest::newRow("title bar above the screen") << QRect(300, -10, 500, 400) << kOneScreen << QPoint(300, 0);
    QTest::newRow("lower resolution, far right and below")
        << QRect(2500, 1500, 500, 400) << kOneScreen << QPoint(1420, 1050);
    QTest::newRow("wider than the screen, left edge shown")
        << QRect(-3000, 100, 2500, 400) << kOneScreen << QPoint(0, 100);
    // The second screen is the nearer one: x is clamped to its left edge −1280, and y to its
    // bottom 824 less the 30 px title allowance, giving 794.
    QTest::newRow("nearest of two screens") << QRect(-1600, 900, 300, 200) << kTwoScreens << QPoint(-1280, 794);
    QTest::newRow("between two screens, nearer one") << QRect(100, 1300, 300, 200) << kTwoScreens << QPoint(100, 1050);
}

void TestWindowPlace::reachablePosition() {
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, expected);
    QCOMPARE(ReachablePosition(frame, kTitle, screens), expected);
}

// A real widget goes through ApplyWindowPlace: a place inside the primary screen's available area
// is kept to the pixel, while one far past its right and bottom edges is pulled back so that a
// strip kTitleBarAllowance high and as wide as the frame lies inside that area. In both cases the
// stored size is kept.
void TestWindowPlace::appliedPlaceOnScreenIsExactAndOffScreenIsMovedOn() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setObjectName(QStringLiteral("RunOrderWindow"));
    WindowGeometry place;
    place.Left = screen.left() + 40;
    place.Top = screen.top() + 50;
    place.Width = 300;
    place.Height = 200;
    ApplyWindowPlace(window, place);
    QCOMPARE(window.pos(), QPoint(place.Left, place.Top));
    QCOMPARE(window.size(), QSize(300, 200));

    place.Left = screen.right() + 3000;
    place.Top = screen.bottom() + 2000;
    ApplyWindowPlace(window, place);
    const QRect titleBar(window.pos(), QSize(window.frameGeometry().width(), kTitleBarAllowance));
    QVERIFY2(screen.contains(titleBar), "the title bar is not on the screen");
    QCOMPARE(window.size(), QSize(300, 200));
}

QTEST_MAIN(TestWindowPlace)
#include "WindowPlaceTest.moc"

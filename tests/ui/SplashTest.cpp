// The splash window and the product's pictures. Built twice: as is, and with the screen's
// density doubled (LECTERNA_DENSE_SCREEN), where the splash must keep its 400 x 267 pixels.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <set>

#include "art/ProgramArt.h"
#include "splash/SplashForm.h"

namespace lecterna {

namespace {

// More than a handful of colours: a drawing, not an empty or single-colour image.
int ColourCount(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

}  // namespace

class SplashTest : public QObject {
    Q_OBJECT

private slots:
    void IsShownAndPaintedBeforeItReturns() {
        TSplashForm splash;
        splash.ShowAndPaint();
        QVERIFY(splash.isVisible());
        QVERIFY(splash.PaintCount() > 0);
    }

    void LooksAsDesigned() {
        TSplashForm splash;
        splash.ShowAndPaint();
        QCOMPARE(splash.windowTitle(), QStringLiteral("Lecterna"));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(splash.palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(splash.autoFillBackground());

        // The screen's own pixels, whatever its density (within the pixel a ratio rounds).
        const qreal ratio = splash.devicePixelRatioF();
#ifdef LECTERNA_DENSE_SCREEN
        QCOMPARE(ratio, 2.0);
        QCOMPARE(splash.width(), 200);  // half as many of Qt's own units
#endif
        QVERIFY(qAbs(splash.width() * ratio - 400) <= ratio);
        QVERIFY(qAbs(splash.height() * ratio - 267) <= ratio);
        QCOMPARE(splash.minimumSize(), splash.maximumSize());

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(qAbs(splash.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(splash.frameGeometry().center().y() - screen.center().y()) <= 1);

        auto* image = splash.findChild<QLabel*>(QStringLiteral("SplashImage"));
        QVERIFY(image != nullptr);
        QCOMPARE(image->geometry(), splash.rect());  // fills the window
        QVERIFY(image->hasScaledContents());         // and its picture is stretched to it
        QCOMPARE(image->pixmap().size(), QSize(400, 267));
    }

    // A modal box during start-up (a missing file, a port that does not open) comes in front:
    // the splash stays shown but gives up staying on top. A window that is not modal does not
    // move it.
    void StepsBehindAModalBox() {
        TSplashForm splash;
        splash.ShowAndPaint();
        QWidget plain;
        plain.show();
        QVERIFY(!splash.SteppedBehind());
        QVERIFY(splash.windowHandle()->flags() & Qt::WindowStaysOnTopHint);

        QDialog box(&splash);
        box.setModal(true);
        box.show();
        QVERIFY(splash.SteppedBehind());
        QVERIFY(splash.isVisible());
        QVERIFY(!(splash.windowHandle()->flags() & Qt::WindowStaysOnTopHint));
    }

    void PicturesAreTheProductsOwnDrawings() {
        const QImage splash = SplashPicture().toImage();
        QCOMPARE(splash.size(), QSize(400, 267));
        QVERIFY(ColourCount(splash) > 50);
        QCOMPARE(QColor(splash.pixel(395, 60)), QColor(Qt::white));  // the window's white shows at the edge

        const QImage about = AboutPicture().toImage();
        QCOMPARE(about.size(), QSize(487, 267));
        QVERIFY(ColourCount(about) > 50);

        const QIcon icon = ProgramIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (const QSize& size : {QSize(32, 32), QSize(64, 64), QSize(256, 256)}) QVERIFY(sizes.contains(size));
        QVERIFY(ColourCount(icon.pixmap(QSize(64, 64)).toImage()) > 10);
    }
};

}  // namespace lecterna

int main(int argc, char* argv[]) {
#ifdef LECTERNA_DENSE_SCREEN
    qputenv("QT_SCALE_FACTOR", "2");
#endif
    QApplication app(argc, argv);
    lecterna::SplashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SplashTest.moc"

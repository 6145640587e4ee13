// The splash: a borderless white window that stays on top, centred, whose picture fills it.
// Its size is counted in the screen's own pixels, so a dense screen does not enlarge it.
#include "splash/SplashForm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QtMath>

#include "art/ProgramArt.h"

namespace lecterna {

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Lecterna"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    SplashImage = new QLabel(this);
    SplashImage->setObjectName(QStringLiteral("SplashImage"));
    SplashImage->setPixmap(SplashPicture());
    SplashImage->setScaledContents(true);  // stretched to the window
    SplashImage->installEventFilter(this);
    // An error box during start-up must not open hidden behind a window that stays on top.
    QCoreApplication::instance()->installEventFilter(this);
}

TSplashForm::~TSplashForm() { QCoreApplication::instance()->removeEventFilter(this); }

void TSplashForm::ShowAndPaint() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QSize size(qRound(kWidth / ratio), qRound(kHeight / ratio));
    setFixedSize(size);
    SplashImage->setGeometry(rect());
    if (screen) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
    show();
    raise();
    // The program goes on with its file checks and windows without returning to the event
    // loop; the splash must be on the screen before that, so wait here for its first paint.
    const QDeadlineTimer deadline(1000);
    while (FPaintCount == 0 && !deadline.hasExpired()) {
        if (windowHandle() && windowHandle()->isExposed()) repaint();
        if (FPaintCount == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
}

bool TSplashForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SplashImage && event->type() == QEvent::Paint) {
        ++FPaintCount;
    } else if (event->type() == QEvent::Show && watched != this && isVisible()) {
        const auto* shown = qobject_cast<QWidget*>(watched);
        if (shown && shown->isWindow() && shown->isModal()) StepBehind();
    }
    return QWidget::eventFilter(watched, event);
}

// Gives up staying on top, for good, and goes to the back: the box comes in front while the
// splash stays on the screen. Changed on the native window, so the splash is not hidden
// and shown again as QWidget::setWindowFlags would do.
void TSplashForm::StepBehind() {
    if (FSteppedBehind) return;
    FSteppedBehind = true;
    if (QWindow* window = windowHandle()) window->setFlags(window->flags() & ~Qt::WindowStaysOnTopHint);
    lower();
}

}  // namespace lecterna

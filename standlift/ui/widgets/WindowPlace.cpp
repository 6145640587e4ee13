// Reading and applying a tool window's stored place, kept where the operator can reach it.
#include "widgets/WindowPlace.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QWidget>

#include "shell/SettingLimits.h"

#include <algorithm>
#include <limits>

namespace lecterna {
namespace {

// Category of the info line MoveWindowReachable writes when a stored place is moved, so that line
// can be switched on or off by this name like any Qt logging category.
Q_LOGGING_CATEGORY(lcWindowPlace, "lecterna.windowplace")

bool Reachable(const QRect& titleBar, const QRect& screen) {
    // QRect's right() is inclusive (left + width - 1), hence the +1. For example, a title bar from
    // 1800 to 2199 on a screen from 0 to 1919 gives 1919 - 1800 + 1 = 120, and 120 is at least
    // min(100, 400), so it is reachable. A negative overlap means no horizontal meeting.
    const int overlap = std::min(titleBar.right(), screen.right()) - std::max(titleBar.left(), screen.left()) + 1;
    return titleBar.top() >= screen.top() && titleBar.bottom() <= screen.bottom() &&
           overlap >= std::min(kReachableWidth, titleBar.width());
}

// Squared distance between two rectangles (0 when they meet).
long long Distance(const QRect& a, const QRect& b) {
    // An axis where the two overlap gives 0 through the max. The result is squared in long long,
    // so gaps across far-flung screens cannot overflow, and comparing squares picks the same
    // nearest screen as true distances would.
    const long long dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const long long dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// std::clamp needs low <= high. A frame wider than the screen (width 2000 on 0..1919 gives high =
// 1920 - 2000 = -80) is pinned to the screen's left edge instead.
int Clamp(int value, int low, int high) { return high < low ? low : std::clamp(value, low, high); }

QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    // Uses the available geometry, the part of each screen left for windows.
    for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
    return areas;
}

// The frame the window will have at `topLeft`: its client size plus what the window
// manager adds, or a title bar's allowance before it has a frame.
QRect FrameAt(const QWidget& window, QPoint topLeft, QSize client) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    const int extraWidth = std::max(0, frame.width() - inner.width());
    // Before the window is first shown, frame and geometry match, so the extra height would be 0.
    // The allowance stands in for the title bar still to come.
    const int extraHeight = std::max(kTitleBarAllowance, frame.height() - inner.height());
    return QRect(topLeft, QSize(client.width() + extraWidth, client.height() + extraHeight));
}

int TitleHeight(const QWidget& window) {
    return std::max(kTitleBarAllowance, window.geometry().top() - window.frameGeometry().top());
}

}  // namespace

QPoint ReachablePosition(const QRect& frame, int titleHeight, const QList<QRect>& screens) {
    // With no screens known, there is nothing to measure against, so the place is kept as stored.
    if (screens.isEmpty()) return frame.topLeft();
    const QRect titleBar(frame.topLeft(), QSize(frame.width(), titleHeight));
    for (const QRect& screen : screens)
        if (Reachable(titleBar, screen)) return frame.topLeft();
    // A strict < keeps the earlier screen on ties. For example, with a screen at 0,0 of size
    // 1920x1080, a 400-wide frame at (3000, 500) and a 32-pixel title, the result is (1520, 500).
    const QRect* nearest = &screens.front();
    long long best = std::numeric_limits<long long>::max();
    for (const QRect& screen : screens) {
        const long long distance = Distance(titleBar, screen);
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    return QPoint(Clamp(frame.left(), nearest->left(), nearest->right() + 1 - frame.width()),
                  Clamp(frame.top(), nearest->top(), nearest->bottom() + 1 - titleHeight));
}

void MoveWindowReachable(QWidget& window, QPoint topLeft) {
    // Far beyond every screen is as unreachable as just beyond it, and keeps the frame's
    // arithmetic inside an int.
    topLeft = QPoint(UsableWindowOffset(topLeft.x()), UsableWindowOffset(topLeft.y()));
    const QPoint reachable =
        ReachablePosition(FrameAt(window, topLeft, window.size()), TitleHeight(window), ScreenAreas());
    if (reachable != topLeft) {
        qCInfo(lcWindowPlace) << window.objectName() << "stored at" << topLeft << "is off every screen; placed at"
                              << reachable;
    }
    // For a top-level window, move() places the frame's top-left, which matches the frame FrameAt
    // measured.
    window.move(reachable);
}

void ApplyWindowPlace(QWidget& window, const WindowGeometry& place) {
    // The window is resized before it is moved, because the reachability check measures the
    // window's current size.
    window.resize(UsableWindowExtent(place.Width), UsableWindowExtent(place.Height));
    MoveWindowReachable(window, QPoint(place.Left, place.Top));
}

WindowGeometry WindowPlaceOf(const QWidget& window) {
    WindowGeometry place;
    // These are the frame's position but the client size, the same pair that ApplyWindowPlace
    // takes back.
    place.Top = window.y();
    place.Left = window.x();
    place.Width = window.width();
    place.Height = window.height();
    place.Visible = window.isVisible();
    return place;
}

WindowGeometry WindowPlaceToStore(const QWidget& window, const WindowGeometry& stored) {
    WindowGeometry place = WindowPlaceOf(window);
    // The settings test stores 2147483647 as a width. The window runs at a usable extent while
    // 2147483647 is written back. Top and Left are not treated this way and record where the
    // window really stands.
    place.Width = WrittenBack(stored.Width, UsableWindowExtent(stored.Width), place.Width);
    place.Height = WrittenBack(stored.Height, UsableWindowExtent(stored.Height), place.Height);
    return place;
}

}  // namespace lecterna

// Qt implementations of the poll cycle's timer, event pump and serial bridge.
#include "QtCycleLinks.h"

#include <QCoreApplication>

#include "Comm32.h"

namespace lecterna {

QtPollTimer::QtPollTimer(QObject* parent) : QObject(parent) {
    timer_.setInterval(kIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtPollTimer::Tick);
}

void QtPollTimer::Stop() { timer_.stop(); }

void QtPollTimer::Start() { timer_.start(); }

void QtEventPump::ProcessWaitingEvents() { QCoreApplication::processEvents(); }

CommNotificationBridge::CommNotificationBridge(TComm32& comm, QObject* parent)
    : QObject(parent), comm_(comm) {
    comm_.SetNotificationWake([this] {
        // Called on a serial thread: queue the drain onto the bridge's thread. A drain
        // that finds the queue already empty (an earlier drain took it) does nothing.
        QMetaObject::invokeMethod(this, [this] { comm_.DrainNotifications(); }, Qt::QueuedConnection);
    });
}

}  // namespace lecterna

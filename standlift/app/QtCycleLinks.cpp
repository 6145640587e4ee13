// Qt implementations of the poll cycle's timer, event pump and serial bridge.
#include "QtCycleLinks.h"

#include <QCoreApplication>

#include "Comm32.h"

namespace lecterna {

QtPollTimer::QtPollTimer(QObject* parent) : QObject(parent) {
    FTimer.setInterval(kIntervalMs);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &QtPollTimer::Tick);
}

void QtPollTimer::Stop() { FTimer.stop(); }

void QtPollTimer::Start() { FTimer.start(); }

void QtEventPump::ProcessWaitingEvents() { QCoreApplication::processEvents(); }

CommNotificationBridge::CommNotificationBridge(TComm32& comm, QObject* parent) : QObject(parent), FComm(comm) {
    FComm.SetNotificationWake([this] {
        // Called on a serial thread: queue the drain onto the bridge's thread. A drain
        // that finds the queue already empty (an earlier drain took it) does nothing.
        QMetaObject::invokeMethod(
            this, [this] { FComm.DrainNotifications(); }, Qt::QueuedConnection);
    });
}

}  // namespace lecterna

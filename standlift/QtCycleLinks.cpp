// Qt implementations of the poll cycle's timer, event pump, error box and serial bridge.
#include "QtCycleLinks.h"

#include <QCoreApplication>
#include <QMessageBox>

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

void QtErrorPrompt::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

CommNotificationBridge::CommNotificationBridge(TComm32& comm, QObject* parent)
    : QObject(parent), comm_(comm) {
    comm_.SetNotificationWake([this] {
        // Called on a serial thread: queue the drain onto the bridge's thread. A drain
        // that finds the queue already empty (an earlier drain took it) does nothing.
        QMetaObject::invokeMethod(this, [this] { comm_.DrainNotifications(); }, Qt::QueuedConnection);
    });
}

}  // namespace lecterna

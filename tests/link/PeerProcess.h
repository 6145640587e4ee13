// The stand-in teleprompter as a child process of a bus test: started with options, its
// poke log read back, ended by SIGTERM. The session bus is the one dbus-run-session made.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace lecterna::test {

class PeerProcess {
public:
    PeerProcess() { FLog = FDir.filePath(QStringLiteral("peer.log")); }
    ~PeerProcess() { Stop(); }

    // Starts prompterpeer and waits until it holds its bus name.
    bool Start(const QStringList& options = {}) {
        FProcess.setProgram(QStringLiteral(PROMPTERPEER));
        FProcess.setArguments(QStringList{QStringLiteral("--log"), FLog} + options);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start();
        if (!FProcess.waitForStarted(5000)) return false;
        return WaitForBusName(QStringLiteral("org.quorvex.dde.cuewise2k"));
    }
    void Stop() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    QStringList LogLines() const { return ReadLog(FLog); }
    const QString& LogPath() const { return FLog; }

    static QStringList ReadLog(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The part of a log line after its time stamp.
    static QString WithoutTime(const QString& line) { return line.section(QLatin1Char(' '), 1); }

    static bool WaitForBusName(const QString& name) {
        for (int i = 0; i < 250; ++i) {
            const QDBusReply<bool> there = QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
            if (there.isValid() && there.value()) return true;
            QTest::qWait(20);
        }
        return false;
    }

private:
    QTemporaryDir FDir;
    QString FLog;
    QProcess FProcess;
};

}  // namespace lecterna::test

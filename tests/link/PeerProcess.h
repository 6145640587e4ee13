// The stand-in teleprompter as a child process of a bus test: started with options, its
// poke log read back, ended by SIGTERM. The session bus is the one dbus-run-session made.
// And a teleprompter program that Standlift's start attempt runs and that answers late or never.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/types.h>
#include <csignal>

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

// A teleprompter program on PATH as "cuewise2k" that records its process ID, then waits for
// the file "go" in its folder before it becomes prompterpeer; without "go" it never answers
// (for 60 s at most, so that none outlives the run for long). PATH is only its folder and
// the system's while it lives.
class SlowTeleprompter {
public:
    SlowTeleprompter() : FOldPath(qgetenv("PATH")) {
        QFile script(FDir.filePath(QStringLiteral("cuewise2k")));
        if (!script.open(QIODevice::WriteOnly)) return;
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo $$ > '%1'\n"
                                    "i=0\n"
                                    "while [ ! -e '%2' ]; do\n"
                                    "  i=$((i+1)); [ $i -gt 1200 ] && exit 1\n"
                                    "  sleep 0.05\n"
                                    "done\n"
                                    "exec '%3' --log '%4' \"$@\"\n")
                         .arg(PidFile(), FDir.filePath(QStringLiteral("go")), QStringLiteral(PROMPTERPEER), LogPath())
                         .toLocal8Bit());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (FDir.path() + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
    }
    // Ends the program, and waits until it is gone (with its bus name, once it served).
    ~SlowTeleprompter() {
        qputenv("PATH", FOldPath);
        const pid_t pid = Pid();
        if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
        for (int i = 0; i < 250 && ::kill(pid, 0) == 0; ++i) QTest::qWait(20);
    }
    QString PidFile() const { return FDir.filePath(QStringLiteral("pid")); }
    QString LogPath() const { return FDir.filePath(QStringLiteral("peer.log")); }
    bool Started() const { return Pid() > 0; }
    pid_t Pid() const {
        QFile file(PidFile());
        if (!file.open(QIODevice::ReadOnly)) return 0;
        return static_cast<pid_t>(file.readAll().trimmed().toInt());
    }
    void Answer() {
        QFile go(FDir.filePath(QStringLiteral("go")));
        [[maybe_unused]] const bool made = go.open(QIODevice::WriteOnly);
    }

private:
    QByteArray FOldPath;
    QTemporaryDir FDir;
};

}  // namespace lecterna::test

// prompterpeer, a stand-in teleprompter on the session bus: serves the teleprompter's item
// (logging every poke), can refuse the hot link or stall its answers, and can poke a
// speaker's name into a running Standlift. Started as "cuewise2k" it is what Standlift's
// start attempt runs.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "DdeBusServer.h"
#include "PeerLog.h"
#include "link/DdeBusNames.h"
#include "link/DdeNames.h"

namespace {

// Read and write ends of the socket pair that carries termination signals into the event loop;
// both stay -1 until the pair is made.
int gSignalPipe[2] = {-1, -1};

// Only writes one byte, since write is allowed in a signal handler while quitting the application
// is not; the notifier on the read end does the quitting.
void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = write(gSignalPipe[1], &byte, 1);
}

// One call into Standlift's item; prints the error and returns 1 when it failed.
int PokeStandlift(const QDBusConnection& bus, const QString& service, const QByteArray& data) {
    // The bus name comes from the service option (default Standlift) and the object path from the
    // server topic, so the same service text reaches a differently named running instance.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromStdString(lecterna::dde::BusNameForService(service.toStdString())),
        QString::fromStdString(lecterna::dde::ObjectPathForTopic(lecterna::dde::kServerTopic)),
        QString::fromLatin1(lecterna::dde::kInterfaceName), QStringLiteral("Poke"));
    // Arguments are the item name as a string and the data as raw bytes, zero terminator included.
    call << QString::fromLatin1(lecterna::dde::kServerItem) << data;
    // Blocks up to 5000 ms; an error reply or a call that gets no answer in that time comes back
    // as an ErrorMessage and gives status 1.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "prompterpeer: poke failed: %s: %s\n", qPrintable(reply.errorName()),
                     qPrintable(reply.errorMessage()));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in teleprompter for Standlift's link."));
    parser.addHelpOption();
    const QCommandLineOption poke(QStringLiteral("poke"), QStringLiteral("Poke <name> into Standlift and end."),
                                  QStringLiteral("name"));
    const QCommandLineOption service(QStringLiteral("service"),
                                     QStringLiteral("Standlift's service name (default Standlift)."),
                                     QStringLiteral("name"), QStringLiteral("Standlift"));
    const QCommandLineOption log(
        QStringLiteral("log"), QStringLiteral("Append poke lines to <file> (default $PROMPTERPEER_LOG, else stdout)."),
        QStringLiteral("file"));
    const QCommandLineOption refuseAdvise(QStringLiteral("refuse-advise"), QStringLiteral("Refuse every hot link."));
    const QCommandLineOption stall(QStringLiteral("stall-ms"),
                                   QStringLiteral("Answer every call only after <ms> milliseconds."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({poke, service, log, refuseAdvise, stall});
    parser.addPositionalArgument(QStringLiteral("topic"),
                                 QStringLiteral("The topic Standlift starts it with (ignored)."));
    // Handles --help itself, and ends the program on an unknown option.
    parser.process(app);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "prompterpeer: no session bus\n");
        return 1;
    }
    // With --poke the program acts as a client only: it makes one call and ends, never serving or
    // opening a log.
    if (parser.isSet(poke)) {
        QByteArray data = parser.value(poke).toUtf8();
        // The name goes as UTF-8 plus one zero byte, so "Chair" is sent as 6 bytes.
        data += '\0';
        return PokeStandlift(bus, parser.value(service), data);
    }

    QFile logFile;
    // An explicit --log wins over PROMPTERPEER_LOG; when both are empty, lines go to standard
    // output.
    const QString logPath = parser.isSet(log) ? parser.value(log) : qEnvironmentVariable("PROMPTERPEER_LOG");
    if (logPath.isEmpty()) {
        if (!logFile.open(stdout, QIODevice::WriteOnly)) return 1;
    } else {
        logFile.setFileName(logPath);
        // Append keeps the lines of earlier runs that used the same log file.
        if (!logFile.open(QIODevice::Append)) {
            std::fprintf(stderr, "prompterpeer: cannot open %s\n", qPrintable(logPath));
            return 1;
        }
    }
    // toULong gives 0 for text that is not a number, so a malformed --stall-ms means no stall at
    // all.
    const unsigned long stallMs = parser.value(stall).toULong();
    const bool refuse = parser.isSet(refuseAdvise);

    lecterna::DdeBusServer server(
        bus, {lecterna::dde::kCuewiseService, lecterna::dde::kCuewiseTopic, lecterna::dde::kCuewiseItem},
        {.OnPoke =
             [&](const std::vector<std::string>&, const QByteArray& data) {
                 // Each poke's line is written and flushed before any stall, so a reader of the
                 // log sees the poke while the caller still waits for its answer.
                 logFile.write(prompterpeer::PokeLogLine(QDateTime::currentDateTime(),
                                                         QString::fromLatin1(lecterna::dde::kCuewiseItem), data) +
                               '\n');
                 logFile.flush();
                 if (stallMs > 0) QThread::msleep(stallMs);
             },
         .OnAdvise =
             [&](const std::string&) {
                 // The stall comes before the answer, so the caller waits stallMs before learning
                 // whether its hot link is accepted.
                 if (stallMs > 0) QThread::msleep(stallMs);
                 return !refuse;
             }});
    // When another process already owns the name, nothing is served and the program ends with
    // status 1.
    if (!server.OwnsBusName()) {
        std::fprintf(stderr, "prompterpeer: %s is taken\n", qPrintable(server.BusName()));
        return 1;
    }

    // SIGTERM and SIGINT end the event loop, so the name is withdrawn in order.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return 1;
    // The notifier must exist before the handlers are installed, and the pair must exist before
    // either, so no signal ever writes to -1 or goes unseen.
    QSocketNotifier terminate(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&terminate, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGINT, OnTerminate);
    std::fprintf(stderr, "prompterpeer: serving %s\n", qPrintable(server.BusName()));
    // Returns once quit runs; the server and the log file are destroyed after that, in reverse
    // order of creation.
    return QCoreApplication::exec();
}

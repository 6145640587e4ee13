#include "OscServer.h"

#include "OscDispatch.h"
#include "OscSocket.h"
#include "RemoteLog.h"

#include <QSocketNotifier>

#include <lo/lo.h>

#include <string>

namespace lecterna {
namespace {

// liblo reports a failed bind through a handler without a context; the server is made on
// the user-interface thread only, so one slot for the last message does.
std::string& LastLibloError() {
    static std::string text;
    return text;
}

void NoteLibloError(int number, const char* message, const char* where) {
    LastLibloError() = std::string(message != nullptr ? message : "error") + " (" + std::to_string(number) +
                       (where != nullptr ? std::string(", ") + where : std::string()) + ")";
}

}  // namespace

OscServer::OscServer(OscDispatch& dispatch, QObject* parent) : QObject(parent), FDispatch(dispatch), FBuffer(65536) {
    FLogFlush.setInterval(1000);
    connect(&FLogFlush, &QTimer::timeout, this, [this] {
        if (!FDispatch.FlushLog()) FLogFlush.stop();
    });
}

OscServer::~OscServer() {
    delete FNotifier;
    if (FServer != nullptr) lo_server_free(FServer);
}

bool OscServer::Start(int port, QString* error) {
    LastLibloError().clear();
    const std::string service = std::to_string(port);
    FServer = lo_server_new_with_proto(service.c_str(), LO_UDP, NoteLibloError);
    if (FServer == nullptr) {
        *error = QStringLiteral("UDP port %1 is in use or cannot be bound (liblo: %2)")
                     .arg(port)
                     .arg(QString::fromStdString(LastLibloError()));
        qCWarning(lcRemote).noquote() << "OSC not started:" << *error;
        return false;
    }
    const int socket = lo_server_get_socket_fd(FServer);
    FPort = OscSocketPort(socket);
    FNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &OscServer::Readable);
    qCInfo(lcRemote).noquote() << "OSC listens on UDP port" << FPort;
    return true;
}

void OscServer::Readable() {
    const int socket = lo_server_get_socket_fd(FServer);
    for (int i = 0; i < kDatagramsPerWake; ++i) {
        OscSender sender;
        const std::optional<OscDatagram> datagram = ReceiveOscDatagram(socket, FBuffer.data(), FBuffer.size(), sender);
        if (!datagram) break;
        if (datagram->Truncated) {
            // Over 64 KiB cannot come over UDP/IPv4; counted as malformed all the same.
            FDispatch.Handle(FBuffer.data(), 0, sender);
            continue;
        }
        FDispatch.Handle(FBuffer.data(), datagram->Size, sender);
    }
    if (!FLogFlush.isActive()) FLogFlush.start();
}

}  // namespace lecterna

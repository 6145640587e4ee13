#include "OscSocket.h"

#include "RemoteLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace lecterna {

std::optional<OscDatagram> ReceiveOscDatagram(int socket, char* buffer, std::size_t capacity, OscSender& sender) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        ::recvfrom(socket, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            qCWarning(lcRemote).noquote() << "OSC socket read failed:" << std::strerror(errno);
        return std::nullopt;
    }
    char text[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (from.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&from);
        std::memcpy(sender.Address.Bytes.data(), &in->sin_addr, 4);
        sender.Address.V6 = false;
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
        sender.Text = QStringLiteral("%1:%2").arg(QLatin1String(text)).arg(port);
    } else if (from.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&from);
        std::memcpy(sender.Address.Bytes.data(), &in6->sin6_addr, 16);
        sender.Address.V6 = true;
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
        sender.Text = QStringLiteral("[%1]:%2").arg(QLatin1String(text)).arg(port);
    } else {
        // No address family we know: matches no entry of the allow-list.
        sender.Address = IpAddress{true, {}};
        sender.Address.Bytes.fill(0xff);
        sender.Text = QStringLiteral("(unknown sender)");
    }
    const auto size = static_cast<std::size_t>(n);
    return OscDatagram{size > capacity ? capacity : size, size > capacity};
}

int OscSocketPort(int socket) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    return 0;
}

}  // namespace lecterna

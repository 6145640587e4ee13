// The remote's HTTP rules on arbitrary requests: any method, target, token and body. Nothing
// may crash, every answer is one of the contract's, an /api/ answer is JSON, and the slot only
// holds a command after an accepted one.
#include "RemoteApi.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>
#include <set>

#include "CommandRig.h"

namespace {

using namespace lecterna;

constexpr char kToken[] = "Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV4";

struct Show : test::CommandRig {
    Show() {
        presets[4].ID = u"Chair";
        runOrder.RunOrderList = {"4", "9", "x"};
        cycle.StartComms(false);
    }
    std::int64_t now = 0;
    RemoteApi api{commands, [] { return std::string(kToken); }, [this] { return now; }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Show show;
    if (size < 2) return 0;
    static const QByteArray kMethods[] = {"GET", "POST", "HEAD", "PUT", "OTHER"};
    const QByteArray method = kMethods[data[0] % 5];
    const bool withToken = (data[1] & 1) != 0;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2)).split('\n');
    RemoteRequest request;
    request.Method = method;
    request.Target = parts.value(0);
    request.Authorization = withToken ? QByteArray("Bearer ") + kToken : parts.value(1);
    request.Body = parts.mid(2).join('\n');
    request.Peer = QStringLiteral("192.0.2.%1").arg(data[1] >> 1);
    show.now += 1000;

    show.cycle.SetPendingCommand(StandCommand::None);
    const RemoteReply reply = show.api.Handle(request);

    static const std::set<int> kStatuses = {200, 202, 400, 401, 404, 405, 409, 413, 429};
    if (kStatuses.count(reply.Status) == 0) std::abort();
    if (reply.ContentType.startsWith("application/json") && QJsonDocument::fromJson(reply.Body).isNull()) std::abort();
    if (reply.Status != 202 && show.cycle.PendingCommand() != StandCommand::None) std::abort();
    if (reply.Status == 202 && show.cycle.PendingCommand() == StandCommand::None) std::abort();
    return 0;
}

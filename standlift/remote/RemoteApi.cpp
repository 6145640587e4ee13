// One request in, one reply out. Nothing here blocks or reads a file from disk: the page
// comes from the program's resources, the state from the command surface.
#include "RemoteApi.h"

#include "RemoteLog.h"
#include "StateJson.h"
#include "command/ShowCommands.h"
#include "remote/RemoteToken.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <limits>
#include <optional>

namespace lecterna {
namespace {

constexpr char kJson[] = "application/json; charset=utf-8";

// Every JSON reply is compact and marked no-store, so neither the state nor an error is cached.
RemoteReply Json(int status, const QJsonObject& object) {
    RemoteReply reply;
    reply.Status = status;
    reply.ContentType = kJson;
    reply.Body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    reply.Headers = {{"Cache-Control", "no-store"}};
    return reply;
}

RemoteReply Error(int status, const QString& why) { return Json(status, QJsonObject{{"error", why}}); }

// Accepts a JSON number only when it is whole and within int: 3.0 gives 3, while 3.5, "3" and 1e10
// give nothing.
std::optional<int> IntegerField(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(d);
}

// Accepted gives 202, an unknown entry or preset 404, and Refused 409.
RemoteReply FromOutcome(RequestOutcome outcome) {
    switch (outcome) {
    case RequestOutcome::Accepted:
        return Json(202, QJsonObject{{"accepted", true}});
    case RequestOutcome::NoSuchEntry:
        return Error(404, QStringLiteral("no such run order entry"));
    case RequestOutcome::NoSuchPreset:
        return Error(404, QStringLiteral("no such preset"));
    case RequestOutcome::Refused:
        break;
    }
    return Error(409, QStringLiteral("refused: the stands are off line, or an Abort is waiting"));
}

// Steady milliseconds since first use; the default clock for the failure limiter.
std::int64_t SteadyMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

}  // namespace

RemoteApi::RemoteApi(ShowCommands& commands, std::function<std::string()> token, std::function<std::int64_t()> steadyMs)
    : FCommands(commands), FToken(std::move(token)), FNow(steadyMs ? std::move(steadyMs) : SteadyMs) {}

// A "Bearer " header wins over a token query item; with neither, the result is empty.
QByteArray RemoteApi::OfferedToken(const QByteArray& authorization, const QUrl& target) {
    static const QByteArray kBearer = "Bearer ";
    if (authorization.startsWith(kBearer)) return authorization.mid(kBearer.size()).trimmed();
    const QUrlQuery query(target);
    return query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
}

// Order matters: a blocked peer is refused before any comparison, a match clears its failures, and
// a failure may start a block, logged when NoteFailure reports it.
RemoteApi::Access RemoteApi::CheckToken(const QString& peer, const QByteArray& offered) {
    const std::string address = peer.toStdString();
    if (FLimiter.Blocked(address, FNow())) return Access::Blocked;
    const std::string token = FToken ? FToken() : std::string();
    if (RemoteTokensMatch(token, std::string_view(offered.constData(), static_cast<std::size_t>(offered.size())))) {
        FLimiter.NoteSuccess(address);
        return Access::Granted;
    }
    if (FLimiter.NoteFailure(address, FNow()))
        qCWarning(lcRemote).noquote() << peer << "failed the token too often; refused for a while";
    return Access::Denied;
}

RemoteReply RemoteApi::Handle(const RemoteRequest& request) {
    // The body size is checked before the target is even parsed.
    if (request.Body.size() > kRemoteMaxBody) return Error(413, QStringLiteral("the body is over 4 KiB"));
    const QUrl url = QUrl::fromEncoded(request.Target, QUrl::StrictMode);
    // Only a relative target that begins with a slash, such as "/api/state?token=x", passes; an
    // absolute URL gets 400.
    if (!url.isValid() || !url.isRelative() || !request.Target.startsWith('/'))
        return Error(400, QStringLiteral("not a request target"));
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1String("/api/"))) return Api(url, path, request);
    // Everything outside /api/ is a static page and needs no token.
    if (request.Method != "GET" && request.Method != "HEAD") return Error(405, QStringLiteral("only GET here"));
    return Page(path);
}

RemoteReply RemoteApi::Api(const QUrl& url, const QString& path, const RemoteRequest& request) {
    const QByteArray& method = request.Method;
    // Every /api/ path, known or not, needs a token first, so an unknown path without one gets
    // 401, not 404.
    switch (CheckToken(request.Peer, OfferedToken(request.Authorization, url))) {
    case Access::Granted:
        break;
    case Access::Blocked:
        return Error(429, QStringLiteral("too many failed attempts; try again later"));
    case Access::Denied:
        qCInfo(lcRemote).noquote() << request.Peer << method << path << "refused: no valid token";
        return Error(401, QStringLiteral("a valid token is needed"));
    }
    if (path == QLatin1String("/api/state")) {
        if (method != "GET") return Error(405, QStringLiteral("use GET"));
        return Json(200, StateToJson(FCommands.Snapshot()));
    }
    static const QStringList kCommands = {"/api/runorder/take", "/api/runorder/next", "/api/preset/take", "/api/abort"};
    // Unknown paths get 404 before the method is checked, so the method matters only for the four
    // commands.
    if (!kCommands.contains(path)) return Error(404, QStringLiteral("no such request"));
    if (method != "POST") return Error(405, QStringLiteral("use POST"));
    return Command(path, request.Body, request.Peer);
}

RemoteReply RemoteApi::Command(const QString& path, const QByteArray& body, const QString& peer) {
    QJsonObject object;
    // An empty or whitespace-only body counts as an empty object, so next, abort and take without
    // an entry need no body.
    if (!body.trimmed().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError) return Error(400, "malformed JSON: " + error.errorString());
        if (!document.isObject()) return Error(400, QStringLiteral("the body must be a JSON object"));
        object = document.object();
    }

    const CommandSource source = CommandSource::Remote;
    QString what;
    RequestOutcome outcome = RequestOutcome::Refused;
    if (path == QLatin1String("/api/runorder/take")) {
        std::optional<int> entry;
        // Without "entry" the current run order entry is taken; with it, the value must be an
        // integer.
        if (object.contains(QLatin1String("entry"))) {
            entry = IntegerField(object.value(QLatin1String("entry")));
            if (!entry) return Error(400, QStringLiteral("\"entry\" must be an integer"));
        }
        what = entry ? QStringLiteral("take run order entry %1").arg(*entry)
                     : QStringLiteral("take the current run order entry");
        outcome = FCommands.TakeRunOrderEntry(entry, source);
    } else if (path == QLatin1String("/api/runorder/next")) {
        what = QStringLiteral("take the next run order entry");
        outcome = FCommands.TakeNextEntry(source);
    } else if (path == QLatin1String("/api/preset/take")) {
        const bool byNumber = object.contains(QLatin1String("preset"));
        const bool byName = object.contains(QLatin1String("name"));
        // Exactly one of "preset" and "name" is required: both or neither gets 400.
        if (byNumber == byName) return Error(400, QStringLiteral("give either \"preset\" or \"name\""));
        if (byNumber) {
            const std::optional<int> preset = IntegerField(object.value(QLatin1String("preset")));
            if (!preset) return Error(400, QStringLiteral("\"preset\" must be an integer"));
            what = QStringLiteral("take preset %1").arg(*preset);
            outcome = FCommands.TakePreset(*preset, source);
        } else {
            const QJsonValue name = object.value(QLatin1String("name"));
            if (!name.isString()) return Error(400, QStringLiteral("\"name\" must be a string"));
            what = QStringLiteral("take preset named \"%1\"").arg(name.toString());
            outcome = FCommands.TakePresetNamed(name.toString().toStdString(), source);
        }
    } else {
        // Only /api/abort gets here, since Api lets through just the four command paths.
        what = QStringLiteral("abort");
        outcome = FCommands.Abort(source);
    }
    // Logged and passed to the listener whatever the outcome, after the command has run.
    Note(what + " (" + RequestOutcomeText(outcome) + ")", peer);
    return FromOutcome(outcome);
}

void RemoteApi::Note(const QString& what, const QString& peer) const {
    qCInfo(lcRemote).noquote() << peer << what;
    if (FOnCommand) FOnCommand(what, peer);
}

// Serves only the listed paths, from the program's resources; any other path, or a resource that
// fails to open, gets 404.
RemoteReply RemoteApi::Page(const QString& path) const {
    struct PageFile {
        const char* Path;
        const char* Resource;
        const char* Type;
    };
    // "/" and "/index.html" serve the same page.
    static constexpr PageFile kFiles[] = {
        {"/", ":/remote/index.html", "text/html; charset=utf-8"},
        {"/index.html", ":/remote/index.html", "text/html; charset=utf-8"},
        {"/remote.css", ":/remote/remote.css", "text/css; charset=utf-8"},
        {"/remote.js", ":/remote/remote.js", "text/javascript; charset=utf-8"},
    };
    for (const PageFile& file : kFiles) {
        if (path != QLatin1String(file.Path)) continue;
        QFile resource(QString::fromLatin1(file.Resource));
        // break leaves the loop and falls through to the 404.
        if (!resource.open(QIODevice::ReadOnly)) break;
        RemoteReply reply;
        reply.ContentType = file.Type;
        reply.Body = resource.readAll();
        // The token may arrive in the page's address: it must not travel on as a referrer,
        // and the page may talk to nothing but this server.
        reply.Headers = {
            {"Cache-Control", "no-cache"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Content-Type-Options", "nosniff"},
            {"Content-Security-Policy",
             "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; frame-ancestors 'none'"}};
        return reply;
    }
    return Error(404, QStringLiteral("not found"));
}

}  // namespace lecterna

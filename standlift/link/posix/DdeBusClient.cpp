// Conversations with a server on the session bus, through the proxy generated from the
// interface XML.
#include "DdeBusClient.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "ConversationInterface.h"
#include "LinkLog.h"
#include "link/DdeBusNames.h"

namespace lecterna {

DdeBusClient::DdeBusClient(QDBusConnection bus, QObject* parent) : QObject(parent), FBus(std::move(bus)) {
    FServiceLimit.setSingleShot(true);
    connect(&FServiceLimit, &QTimer::timeout, this, [this] {
        // A registration this side missed still counts: the bus daemon answers at once.
        const QDBusReply<bool> registered = FBus.interface()->isServiceRegistered(FServiceWatchName);
        const bool there = registered.isValid() && registered.value();
        if (!there)
            qCInfo(lcTeleprompterLink, "%s did not appear within %lld ms of its start", qPrintable(FServiceWatchName),
                   static_cast<long long>(kServiceLimit.count()));
        ServiceWatchEnded(FServiceWatch, there);
    });
}

DdeBusClient::~DdeBusClient() {
    FServiceWatchEnded = nullptr;
    CancelServiceWatch();
}

void DdeBusClient::CloseConversation() {
    FProxy.reset();
    // Later: this may run inside the watcher's own signal.
    if (FWatcher != nullptr) {
        FWatcher->disconnect(this);
        FWatcher->deleteLater();
        FWatcher = nullptr;
    }
    FPeer.clear();
}

bool DdeBusClient::OpenConversation(const std::string& service, const std::string& topic) {
    CloseConversation();
    if (!FBus.isConnected()) return false;
    FBusName = QString::fromStdString(dde::BusNameForService(service));
    // The bus daemon answers this, not the peer.
    const QDBusReply<QString> owner = FBus.interface()->serviceOwner(FBusName);
    if (!owner.isValid() || owner.value().isEmpty()) return false;
    FPeer = owner.value();

    // Addressed to the owner's unique name: a program that takes the name over later is
    // another conversation, not this one.
    FProxy = std::make_unique<OrgQuorvexDdeConversationInterface>(
        FPeer, QString::fromStdString(dde::ObjectPathForTopic(topic)), FBus);
    FProxy->setTimeout(static_cast<int>(kPeerLimit.count()));
    FWatcher = new QDBusServiceWatcher(FBusName, FBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString&) {
                if (oldOwner == FPeer) ConversationEnded("the server left the bus");
            });
    // The owner may have left between the question and the watch.
    const QDBusReply<bool> stillThere = FBus.interface()->isServiceRegistered(FPeer);
    if (!stillThere.isValid() || !stillThere.value()) {
        CloseConversation();
        return false;
    }
    // A program may hold the name without serving the topic (another topic only, or still
    // starting): the conversation is open only when the topic's object answers for the
    // conversation interface. Asked of the peer, so bounded by the peer limit.
    QDBusMessage topicQuery = QDBusMessage::createMethodCall(
        FPeer, FProxy->path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    topicQuery << FProxy->interface() << QStringLiteral("Topic");
    const QDBusMessage served = FBus.call(topicQuery, QDBus::Block, static_cast<int>(kPeerLimit.count()));
    if (served.type() != QDBusMessage::ReplyMessage) {
        qCInfo(lcTeleprompterLink, "%s does not serve the topic %s: %s", qPrintable(FBusName), topic.c_str(),
               qPrintable(served.errorMessage()));
        CloseConversation();
        return false;
    }
    return true;
}

QString DdeBusClient::FindProgramOnPath(const QString& program) {
    const QString path = qEnvironmentVariable("PATH");
    for (const QString& folder : path.split(QLatin1Char(':'), Qt::KeepEmptyParts)) {
        if (folder.isEmpty() || QDir::isRelativePath(folder)) continue;
        const QFileInfo candidate(QDir(folder), program);
        if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
    }
    return {};
}

bool DdeBusClient::StartServerProgram(const std::string& program, const std::string& argument) {
    if (!FBus.isConnected()) return false;
    const QString file = FindProgramOnPath(QString::fromStdString(program));
    if (file.isEmpty()) {
        qCInfo(lcTeleprompterLink, "%s is not on PATH: not started", program.c_str());
        return false;
    }
    // Detached and without a shell: the argument reaches the program as one argument.
    QProcess process;
    process.setProgram(file);
    process.setArguments({QString::fromStdString(argument)});
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        qCWarning(lcTeleprompterLink, "cannot start %s", qPrintable(file));
        return false;
    }
    return true;
}

void DdeBusClient::WatchForService(const std::string& service, const std::string&,
                                   std::function<void(bool appeared)> ended) {
    CancelServiceWatch();
    FServiceWatchEnded = std::move(ended);
    const quint64 watch = FServiceWatch;
    FServiceWatchName = QString::fromStdString(dde::BusNameForService(service));
    if (!FBus.isConnected()) {
        qCInfo(lcTeleprompterLink, "no session bus to watch for %s", qPrintable(FServiceWatchName));
        QTimer::singleShot(0, this, [this, watch] { ServiceWatchEnded(watch, false); });
        return;
    }
    // The name on the bus is the server's: its object is exported before the name is taken.
    FServiceWatcher = new QDBusServiceWatcher(FServiceWatchName, FBus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(FServiceWatcher, &QDBusServiceWatcher::serviceRegistered, this,
            [this, watch] { ServiceWatchEnded(watch, true); });
    FServiceLimit.start(kServiceLimit);
    // It may have come between the start and the watch; the bus daemon answers this.
    const QDBusReply<bool> registered = FBus.interface()->isServiceRegistered(FServiceWatchName);
    if (registered.isValid() && registered.value())
        QTimer::singleShot(0, this, [this, watch] { ServiceWatchEnded(watch, true); });
}

void DdeBusClient::CancelServiceWatch() {
    ++FServiceWatch;
    FServiceWatchEnded = nullptr;
    FServiceLimit.stop();
    // Later: this may run inside the watcher's own signal.
    if (FServiceWatcher != nullptr) {
        FServiceWatcher->disconnect(this);
        FServiceWatcher->deleteLater();
        FServiceWatcher = nullptr;
    }
}

void DdeBusClient::ServiceWatchEnded(quint64 watch, bool appeared) {
    if (watch != FServiceWatch || !FServiceWatchEnded) return;
    std::function<void(bool)> ended = std::move(FServiceWatchEnded);
    CancelServiceWatch();
    ended(appeared);
}

bool DdeBusClient::StartAdvise(const std::string& item) {
    if (!FProxy) return false;
    QDBusPendingReply<> reply = FProxy->Advise(QString::fromStdString(item));
    reply.waitForFinished();  // bounded by the proxy's timeout
    if (reply.isError()) {
        qCInfo(lcTeleprompterLink, "hot link on %s refused: %s", item.c_str(), qPrintable(reply.error().message()));
        return false;
    }
    return true;
}

void DdeBusClient::PokeAsync(const std::string& item, const std::string& data) {
    if (!FProxy) return;
    const QDBusPendingCall call =
        FProxy->Poke(QString::fromStdString(item), QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    ++FPokesInFlight;
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, peer = FPeer](QDBusPendingCallWatcher* done) {
        --FPokesInFlight;
        done->deleteLater();
        if (!done->isError()) return;
        const QDBusError error = done->error();
        qCInfo(lcTeleprompterLink, "poke not taken: %s", qPrintable(error.message()));
        // The peer dropped the topic or is gone: this conversation has ended.
        if (peer == FPeer && (error.type() == QDBusError::UnknownObject || error.type() == QDBusError::ServiceUnknown ||
                              error.type() == QDBusError::UnknownMethod)) {
            ConversationEnded("the server closed the topic");
        }
    });
}

void DdeBusClient::ConversationEnded(const char* why) {
    if (!FProxy) return;
    qCInfo(lcTeleprompterLink, "conversation with %s ended: %s", qPrintable(FBusName), why);
    CloseConversation();
    if (OnConversationClosed) OnConversationClosed();
}

}  // namespace lecterna

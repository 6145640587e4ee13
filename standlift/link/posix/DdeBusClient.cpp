// Conversations with a server on the session bus, through the proxy generated from the
// interface XML.
#include "DdeBusClient.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "ConversationInterface.h"
#include "LinkLog.h"
#include "link/DdeBusNames.h"

namespace lecterna {

DdeBusClient::DdeBusClient(QDBusConnection bus, QObject* parent) : QObject(parent), FBus(std::move(bus)) {}

DdeBusClient::~DdeBusClient() = default;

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

bool DdeBusClient::WaitForService(const std::string& service) {
    if (!FBus.isConnected()) return false;
    const QString busName = QString::fromStdString(dde::BusNameForService(service));
    // No nested event loop: the poll cycle must not run inside a take. The bus daemon
    // is asked a few times within the limit instead.
    const QDeadlineTimer deadline(kPeerLimit);
    do {
        const QDBusReply<bool> registered = FBus.interface()->isServiceRegistered(busName);
        if (registered.isValid() && registered.value()) return true;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    qCInfo(lcTeleprompterLink, "%s did not appear within %lld ms", qPrintable(busName),
           static_cast<long long>(kPeerLimit.count()));
    return false;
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

// The server side of the link on the session bus.
#include "DdeBusServer.h"

#include <QDBusConnectionInterface>

#include "ConversationAdaptor.h"
#include "LinkLog.h"
#include "link/DdeBusNames.h"

// Defines the category that LinkLog.h declares; the bus client and the server both log through it.
Q_LOGGING_CATEGORY(lcTeleprompterLink, "lecterna.link")

namespace lecterna {

// Service and Topic become the bus name and object path through the dde helpers, and the Item name
// goes to FItem, which then answers every poke, request and hot link.
DdeBusServer::DdeBusServer(QDBusConnection bus, DdeBusServerNames names, DdeBusServerHooks hooks, QObject* parent)
    : QObject(parent),
      FBus(std::move(bus)),
      FBusName(QString::fromStdString(dde::BusNameForService(names.Service))),
      FObjectPath(QString::fromStdString(dde::ObjectPathForTopic(names.Topic))),
      FTopic(QString::fromStdString(names.Topic)),
      FItem(std::move(names.Item)),
      FHooks(std::move(hooks)) {
    // The adaptor is parented to this object and deleted with it; it is created before
    // registerObject, whose default options export the adaptors the object has at that moment.
    new ConversationAdaptor(this);
    // Without a bus nothing is exported and FObjectRegistered stays false, so the destructor has
    // nothing to withdraw.
    if (!FBus.isConnected()) {
        qCWarning(lcTeleprompterLink, "no session bus: %s is not served", qPrintable(FBusName));
        return;
    }
    // The object is exported before the name is asked for, so a client that sees the name appear
    // can already reach the topic's object.
    FObjectRegistered = FBus.registerObject(FObjectPath, this);
    if (!FObjectRegistered) {
        qCWarning(lcTeleprompterLink, "cannot export %s: %s", qPrintable(FObjectPath),
                  qPrintable(FBus.lastError().message()));
        return;
    }
    // With QueueService a name already held puts this program in the queue instead of failing, and
    // DontAllowReplacement keeps a later program from taking the name once it is ours.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = FBus.interface()->registerService(
        FBusName, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qCWarning(lcTeleprompterLink, "cannot ask for %s: %s", qPrintable(FBusName),
                  qPrintable(reply.error().message()));
    } else if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        qCWarning(lcTeleprompterLink, "%s is held by another program; queued for it", qPrintable(FBusName));
    }
}

DdeBusServer::~DdeBusServer() {
    if (!FBus.isConnected()) return;
    if (FObjectRegistered) FBus.unregisterObject(FObjectPath);
    // Releasing the name also gives up a place still waiting in the queue.
    FBus.interface()->unregisterService(FBusName);
}

bool DdeBusServer::OwnsBusName() const {
    if (!FBus.isConnected()) return false;
    const QDBusReply<QString> owner = FBus.interface()->serviceOwner(FBusName);
    // While queued the owner is the other program's unique name, so the comparison with this
    // connection's base service is false.
    return owner.isValid() && owner.value() == FBus.baseService();
}

// True means refused; the error reply goes only to a call that came over the bus, so a direct call
// just gets true and no reply.
bool DdeBusServer::RefuseUnknownItem(const QString& item) {
    if (FItem.Serves(item.toStdString())) return false;
    if (calledFromDBus()) sendErrorReply(QString::fromLatin1(dde::kErrorUnknownItem), QStringLiteral("no such item"));
    return true;
}

void DdeBusServer::Poke(const QString& item, const QByteArray& data) {
    // The bytes go to the item as a view, without a copy into a std::string.
    const PokeOutcome outcome = FItem.Poke(item.toStdString(), std::string_view(data.constData(), data.size()));
    if (outcome != PokeOutcome::Accepted) {
        qCInfo(lcTeleprompterLink, "poke refused: item \"%s\", %lld bytes", qPrintable(item),
               static_cast<long long>(data.size()));
        // A direct call has no bus message to answer, so a refusal is only logged.
        if (!calledFromDBus()) return;
        switch (outcome) {
        case PokeOutcome::UnknownItem:
            sendErrorReply(QString::fromLatin1(dde::kErrorUnknownItem), QStringLiteral("no such item"));
            break;
        case PokeOutcome::NotText:
            sendErrorReply(QString::fromLatin1(dde::kErrorNotText), QStringLiteral("no text"));
            break;
        case PokeOutcome::TooLarge:
            sendErrorReply(QString::fromLatin1(dde::kErrorTooLarge), QStringLiteral("text too large"));
            break;
        case PokeOutcome::Accepted:
            break;
        }
        return;
    }
    // Changed carries the item's data after the poke, FItem.Data(), which need not be the bytes
    // that were poked.
    if (FHooks.OnPoke) FHooks.OnPoke(FItem.Lines(), data);
    const std::string answer = FItem.Data();
    emit Changed(item, QByteArray(answer.data(), static_cast<qsizetype>(answer.size())));
}

QByteArray DdeBusServer::Request(const QString& item) {
    // Over the bus the error reply already sent replaces this empty return value.
    if (RefuseUnknownItem(item)) return {};
    const std::string answer = FItem.Data();
    return QByteArray(answer.data(), static_cast<qsizetype>(answer.size()));
}

void DdeBusServer::Advise(const QString& item) {
    if (RefuseUnknownItem(item)) return;
    // Without an OnAdvise hook every hot link is accepted, and nothing about the advising client
    // is recorded.
    if (FHooks.OnAdvise && !FHooks.OnAdvise(item.toStdString())) {
        if (calledFromDBus()) sendErrorReply(QDBusError::AccessDenied, QStringLiteral("hot link refused"));
    }
}

}  // namespace lecterna

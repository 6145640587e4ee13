// One server item of the link on the session bus: owns the service's bus name, exports the
// topic's conversation object (through the adaptor generated from the interface XML) and
// answers pokes, requests and hot links from the item. Standlift and the stand-in
// teleprompter both serve their item with it.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "link/DdeServerItem.h"

namespace lecterna {

struct DdeBusServerNames {
    std::string Service;
    std::string Topic;
    std::string Item;
};

struct DdeBusServerHooks {
    // After an accepted poke, with the item's lines; runs on the thread of the server.
    std::function<void(const std::vector<std::string>& lines, const QByteArray& data)> OnPoke;
    // Asked on each Advise; false refuses the hot link. None: every hot link is accepted.
    std::function<bool(const std::string& item)> OnAdvise;
};

class DdeBusServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QString Topic READ Topic)

public:
    // Exports the conversation object and asks for the bus name, queued behind a program
    // that holds it already, so that a second holder never stops this program.
    DdeBusServer(QDBusConnection bus, DdeBusServerNames names, DdeBusServerHooks hooks, QObject* parent = nullptr);
    // Withdraws the name and the object.
    ~DdeBusServer() override;

    // The bus name is ours now (false while queued, or without a session bus).
    bool OwnsBusName() const;
    const QString& BusName() const { return FBusName; }
    const QString& ObjectPath() const { return FObjectPath; }
    const DdeServerItem& Item() const { return FItem; }

    QString Topic() const { return FTopic; }

    // The conversation's methods, called by the generated adaptor.
    void Poke(const QString& item, const QByteArray& data);
    QByteArray Request(const QString& item);
    void Advise(const QString& item);

signals:
    void Changed(const QString& item, const QByteArray& data);

private:
    bool RefuseUnknownItem(const QString& item);

    QDBusConnection FBus;
    QString FBusName;
    QString FObjectPath;
    QString FTopic;
    DdeServerItem FItem;
    DdeBusServerHooks FHooks;
    bool FObjectRegistered = false;
};

}  // namespace lecterna

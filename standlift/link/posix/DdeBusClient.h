// The client side of the link on the session bus: one conversation with a server's topic
// object, the start of the server's program, the hot link and asynchronous pokes. No call
// waits on the peer longer than kPeerLimit, and a started server is watched for from the
// event loop, so a stalled, vanished or slow peer never freezes the user-interface thread.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include "link/DdeClientTransport.h"

class QDBusServiceWatcher;
class OrgQuorvexDdeConversationInterface;

namespace lecterna {

class DdeBusClient final : public QObject, public DdeClientTransport {
    Q_OBJECT

public:
    // The hot link's limit.
    static constexpr std::chrono::milliseconds kPeerLimit{1000};
    // How long a started server's name is watched for: a program needs a moment to start,
    // and nothing waits for it meanwhile.
    static constexpr std::chrono::milliseconds kServiceLimit{5000};

    explicit DdeBusClient(QDBusConnection bus, QObject* parent = nullptr);
    ~DdeBusClient() override;

    // Raised when an open conversation ends: the peer left the bus, or its topic is gone.
    std::function<void()> OnConversationClosed;

    void CloseConversation() override;
    bool OpenConversation(const std::string& service, const std::string& topic) override;
    bool StartServerProgram(const std::string& program, const std::string& argument) override;
    void WatchForService(const std::string& service, const std::string& topic,
                         std::function<void(bool appeared)> ended) override;
    void CancelServiceWatch() override;
    bool StartAdvise(const std::string& item) override;
    void PokeAsync(const std::string& item, const std::string& data) override;

    bool ConversationOpen() const { return FProxy != nullptr; }
    bool WatchingForService() const { return static_cast<bool>(FServiceWatchEnded); }
    // Pokes sent and not yet answered.
    int PokesInFlight() const { return FPokesInFlight; }

    // The program file named `program` in an absolute folder of PATH, or empty. Relative
    // entries (and the empty one, the current folder) are skipped on purpose.
    static QString FindProgramOnPath(const QString& program);

private:
    void ConversationEnded(const char* why);
    void ServiceWatchEnded(quint64 watch, bool appeared);

    QDBusConnection FBus;
    std::unique_ptr<OrgQuorvexDdeConversationInterface> FProxy;
    QDBusServiceWatcher* FWatcher = nullptr;
    QString FBusName;
    QString FPeer;  // the unique name of the server the conversation is with
    int FPokesInFlight = 0;

    // The watch for a started server: its name's registration, and the limit.
    QDBusServiceWatcher* FServiceWatcher = nullptr;
    QTimer FServiceLimit;
    QString FServiceWatchName;
    std::function<void(bool)> FServiceWatchEnded;
    quint64 FServiceWatch = 0;  // counts watches, so that a stale event finds nothing to end
};

}  // namespace lecterna

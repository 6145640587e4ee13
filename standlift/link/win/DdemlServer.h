// One server item of the link over DDE: registers the service name, accepts conversations on
// the topic (any letter case), takes CF_TEXT pokes into the item and answers requests and
// hot links from it. Standlift and the stand-in teleprompter both serve their item with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DdemlInstance.h"
#include "link/DdeServerItem.h"

namespace lecterna {

struct DdemlServerNames {
    std::string Service;
    std::string Topic;
    std::string Item;
};

struct DdemlServerHooks {
    // After an accepted poke, with the item's lines and the bytes as poked.
    std::function<void(const std::vector<std::string>& lines, const std::string& data)> OnPoke;
    // Asked on each hot link; false refuses it. None: every hot link is accepted.
    std::function<bool(const std::string& item)> OnAdvise;
};

class DdemlServer final : private DdemlCallbackTarget {
public:
    DdemlServer(DdemlServerNames names, DdemlServerHooks hooks);
    // Withdraws the name; conversations still open are ended.
    ~DdemlServer();
    DdemlServer(const DdemlServer&) = delete;
    DdemlServer& operator=(const DdemlServer&) = delete;

    // The service name is registered.
    bool Registered() const { return FRegistered; }
    const std::string& Service() const { return FNames.Service; }
    const DdeServerItem& Item() const { return FItem; }

private:
    HDDEDATA DdeCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR data1,
                         ULONG_PTR data2) override;
    bool ServesTopic(HSZ topic) const;
    bool ServesItem(HSZ item) const;
    HDDEDATA Poke(UINT format, HSZ item, HDDEDATA data);
    HDDEDATA Answer(UINT format, HSZ item) const;
    void PostAdvise();

    DdemlServerNames FNames;
    DdemlServerHooks FHooks;
    DdeServerItem FItem;
    DdemlInstance FInstance;
    // Hot links are told of a poke once its acknowledgement is on its way, not inside it.
    LinkWindow FAdvise;
    DdeString FServiceName;
    DdeString FTopicName;
    DdeString FItemName;
    bool FRegistered = false;
};

}  // namespace lecterna

// The server side of the link through the DDEML.
#include "DdemlServer.h"

#include "platform/WideText_win.h"
#include "shell/CoreLog.h"

namespace lecterna {

namespace {

HDDEDATA Flag(ULONG_PTR value) { return reinterpret_cast<HDDEDATA>(value); }

}  // namespace

DdemlServer::DdemlServer(DdemlServerNames names, DdemlServerHooks hooks)
    : FNames(std::move(names)),
      FHooks(std::move(hooks)),
      FItem(FNames.Item),
      FInstance(*this, APPCLASS_STANDARD | CBF_FAIL_EXECUTES | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS),
      FAdvise([this](UINT message, WPARAM) {
          if (message == LinkWindow::kPosted) PostAdvise();
      }) {
    if (!FInstance.Valid()) return;
    FServiceName = DdeString(FInstance.Id(), FNames.Service);
    FTopicName = DdeString(FInstance.Id(), FNames.Topic);
    FItemName = DdeString(FInstance.Id(), FNames.Item);
    FRegistered = FServiceName.Get() != nullptr &&
                  ::DdeNameService(FInstance.Id(), FServiceName.Get(), nullptr, DNS_REGISTER) != nullptr;
    if (!FRegistered) {
        CoreLog(CoreLogArea::Link, "cannot register the DDE service " + FNames.Service + ": " +
                                       DdeErrorName(::DdeGetLastError(FInstance.Id())));
    }
}

DdemlServer::~DdemlServer() {
    if (FRegistered) ::DdeNameService(FInstance.Id(), FServiceName.Get(), nullptr, DNS_UNREGISTER);
    FHooks = {};
    // The string handles belong to the instance: freed before it ends.
    FServiceName = DdeString();
    FTopicName = DdeString();
    FItemName = DdeString();
    FInstance.End();
}

bool DdemlServer::ServesTopic(HSZ topic) const {
    // Compared as text, without regard to case in any script, not as string handles.
    const std::wstring asked = DdeWideText(FInstance.Id(), topic);
    const std::wstring served = WideFromUtf8(FNames.Topic);
    return ::CompareStringOrdinal(asked.c_str(), static_cast<int>(asked.size()), served.c_str(),
                                  static_cast<int>(served.size()), TRUE) == CSTR_EQUAL;
}

bool DdemlServer::ServesItem(HSZ item) const { return FItem.Serves(DdeText(FInstance.Id(), item)); }

HDDEDATA DdemlServer::DdeCallback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                  ULONG_PTR) {
    switch (type) {
    case XTYP_CONNECT:
        // hsz1 is the topic; the DDEML only asks for conversations with our service.
        return Flag(ServesTopic(hsz1) ? TRUE : FALSE);
    case XTYP_POKE:
        return ServesTopic(hsz1) ? Poke(format, hsz2, data) : Flag(DDE_FNOTPROCESSED);
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
        return Answer(format, hsz2);
    case XTYP_ADVSTART: {
        if (format != CF_TEXT || !ServesItem(hsz2)) return Flag(FALSE);
        const bool accepted = !FHooks.OnAdvise || FHooks.OnAdvise(FNames.Item);
        if (!accepted) CoreLog(CoreLogArea::Link, "hot link on " + FNames.Item + " refused", CoreLogLevel::Debug);
        return Flag(accepted ? TRUE : FALSE);
    }
    default:
        return nullptr;
    }
}

HDDEDATA DdemlServer::Poke(UINT format, HSZ item, HDDEDATA data) {
    const std::string itemName = DdeText(FInstance.Id(), item);
    if (format != CF_TEXT || !FItem.Serves(itemName)) {
        CoreLog(CoreLogArea::Link, "poke refused: item \"" + itemName + "\", format " + std::to_string(format),
                CoreLogLevel::Debug);
        return Flag(DDE_FNOTPROCESSED);
    }
    // The size first: a poke over the limit is never copied out of its data handle.
    const DWORD size = ::DdeGetData(data, nullptr, 0, 0);
    if (size > DdeServerItem::kMaxPokeBytes) {
        CoreLog(CoreLogArea::Link, "poke refused: " + std::to_string(size) + " bytes", CoreLogLevel::Debug);
        return Flag(DDE_FNOTPROCESSED);
    }
    std::string bytes(size, '\0');
    if (size > 0) bytes.resize(::DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), size, 0));
    if (FItem.Poke(itemName, bytes) != PokeOutcome::Accepted) {
        CoreLog(CoreLogArea::Link, "poke refused: no text", CoreLogLevel::Debug);
        return Flag(DDE_FNOTPROCESSED);
    }
    if (FHooks.OnPoke) FHooks.OnPoke(FItem.Lines(), bytes);
    // A client waiting for the poke's acknowledgement may drop data that comes before it.
    if (!FAdvise.Post(0)) PostAdvise();
    return Flag(DDE_FACK);
}

void DdemlServer::PostAdvise() {
    if (!FInstance.Valid()) return;
    if (!::DdePostAdvise(FInstance.Id(), FTopicName.Get(), FItemName.Get())) {
        CoreLog(CoreLogArea::Link,
                "hot links not told of the poke: " + DdeErrorName(::DdeGetLastError(FInstance.Id())));
    }
}

HDDEDATA DdemlServer::Answer(UINT format, HSZ item) const {
    if (format != CF_TEXT || !ServesItem(item)) return nullptr;
    const std::string answer = FItem.Data();
    // DDEML takes the handle over and frees it once it is sent.
    return ::DdeCreateDataHandle(FInstance.Id(), reinterpret_cast<LPBYTE>(const_cast<char*>(answer.data())),
                                 static_cast<DWORD>(answer.size()), 0, item, CF_TEXT, 0);
}

}  // namespace lecterna

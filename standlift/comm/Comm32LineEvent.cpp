// The order in which a line-event mask is examined, and the notification each event makes.
#include "Comm32LineEvent.h"

#include "Comm32LineError.h"

#include <string>

namespace lecterna {
namespace {

// Only the code and flag are set; Buffer stays empty and Length zero, so only the error case fills
// them.
TCommNotification Simple(TCommNotificationCode code, bool flag = false) {
    TCommNotification notification;
    notification.Code = code;
    notification.Flag = flag;
    return notification;
}

}  // namespace

std::optional<TCommNotification> LineEventNotification(std::uint32_t mask, const TLineEventQueries& queries) {
    // The error bit is checked before every other bit, so a mask with both the error and ring bits
    // yields only ReceiveError; the ring in that mask is not reported by this call.
    if (mask & kCommEventError) {
        std::uint32_t flags = 0;
        // A missing or failing ClearErrors gives no notification at all; it does not fall through
        // to ring or the modem lines.
        if (!queries.ClearErrors || !queries.ClearErrors(flags)) return std::nullopt;
        const std::string text = ComposeRxErrorText(flags);
        TCommNotification error = Simple(TCommNotificationCode::ReceiveError);
        // Length counts the text without the zero byte pushed after it, so Buffer.size() is Length
        // + 1.
        error.Length = static_cast<std::uint16_t>(text.size());
        error.Buffer.assign(text.begin(), text.end());
        error.Buffer.push_back('\0');
        return error;
    }
    if (mask & kCommEventRing) return Simple(TCommNotificationCode::ReceiveRing);
    if (mask & kCommEventTxEmpty) return Simple(TCommNotificationCode::ReceiveTxEmpty);
    struct ModemLine {
        std::uint32_t Event;
        std::uint32_t On;
        TCommNotificationCode Code;
    };
    static constexpr ModemLine kLines[] = {
        {kCommEventRlsd, kModemRlsdOn, TCommNotificationCode::ReceiveRLSD},
        {kCommEventCts, kModemCtsOn, TCommNotificationCode::ReceiveCTS},
        {kCommEventDsr, kModemDsrOn, TCommNotificationCode::ReceiveDSR},
    };
    // The lines are tried in the order carrier, CTS, DSR, with one status query per reported line.
    // For example, a mask of kCommEventCts with status 0x0010 gives ReceiveCTS with Flag true, and
    // with status 0 gives Flag false.
    for (const ModemLine& line : kLines) {
        if (!(mask & line.Event)) continue;
        std::uint32_t status = 0;
        if (!queries.ModemStatus || !queries.ModemStatus(status)) continue;
        return Simple(line.Code, (status & line.On) != 0);
    }
    // Reached when the mask holds none of the checked bits, or every reported modem line's status
    // query failed.
    return std::nullopt;
}

}  // namespace lecterna

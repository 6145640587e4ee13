/*
 * Sends changes in the show's state to one OSC target through liblo, paced by a single-shot timer.
 * StateChanged arms the timer for what remains of kMinIntervalMs since the last send. Send then
 * takes a fresh snapshot, sends the speaker and each stand whose actual or target value differs
 * from FLast, and keeps the snapshot as FLast. SetTarget replaces the liblo address and clears
 * FLast so that the next send carries everything. Failed sends are counted by FLog and written out
 * by the following Send.
 */
#include "OscFeedback.h"

#include "RemoteLog.h"
#include "remote/OscAllowList.h"
#include "remote/OscCommand.h"

#include <lo/lo.h>

#include <string>

namespace lecterna {

OscFeedback::OscFeedback(std::function<ShowState()> snapshot, QObject* parent)
    : QObject(parent), FSnapshot(std::move(snapshot)) {
    // Single shot, so repeated StateChanged calls within one interval collapse into one Send.
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &OscFeedback::Send);
    FSinceSend.start();
    FClock.start();
}

OscFeedback::~OscFeedback() {
    if (FAddress != nullptr) lo_address_free(FAddress);
}

// The old address and the remembered state are dropped first, so a refused text leaves feedback
// off instead of aimed at the previous target.
bool OscFeedback::SetTarget(const std::string& text, QString* error) {
    if (FAddress != nullptr) lo_address_free(FAddress);
    FAddress = nullptr;
    FTarget.clear();
    FLast.reset();
    std::string why;
    const std::optional<OscTarget> target = ParseOscTarget(text, &why);
    if (!target) {
        *error = QStringLiteral("[Remote] OSC Feedback=%1 refused: %2")
                     .arg(QString::fromStdString(text), QString::fromStdString(why));
        qCWarning(lcRemote).noquote() << *error;
        return false;
    }
    // liblo takes the port as text.
    FAddress = lo_address_new(target->Host.c_str(), std::to_string(target->Port).c_str());
    if (FAddress == nullptr) {
        *error = QStringLiteral("OSC feedback to %1 refused by liblo").arg(QString::fromStdString(text));
        qCWarning(lcRemote).noquote() << *error;
        return false;
    }
    FTarget = QStringLiteral("%1:%2").arg(QString::fromStdString(target->Host)).arg(target->Port);
    qCInfo(lcRemote).noquote() << "OSC feedback goes to" << FTarget;
    // FLast was cleared above, so this first send gives the new target the speaker and every
    // stand.
    StateChanged();
    return true;
}

void OscFeedback::StateChanged() {
    // Nothing is scheduled without a target. An armed timer already covers this change, because
    // Send takes its snapshot when it fires.
    if (FAddress == nullptr || FTimer.isActive()) return;
    // Example: 30 ms after the last send the timer waits 70 ms; after 250 ms the wait is -150 and
    // is clamped to 0.
    const qint64 wait = kMinIntervalMs - FSinceSend.elapsed();
    FTimer.start(static_cast<int>(std::max<qint64>(0, wait)));
}

// Takes ownership of message and frees it whether or not the send worked; with no sender server
// set, liblo sends from a socket of its own.
void OscFeedback::Message(const char* path, lo_message message) {
    const int sent = FSender != nullptr ? lo_send_message_from(FAddress, FSender, path, message)
                                        : lo_send_message(FAddress, path, message);
    lo_message_free(message);
    if (sent >= 0) {
        ++FSent;
        return;
    }
    // Failures are throttled per window; the count held back is written by the next Send.
    if (FLog.Admit("feedback", FClock.elapsed()))
        qCWarning(lcRemote).noquote() << "OSC feedback to" << FTarget << "failed:" << lo_address_errstr(FAddress);
}

void OscFeedback::Send() {
    if (FAddress == nullptr) return;
    // Restarted before sending, so the next interval counts from this send.
    FSinceSend.restart();
    for (const LogThrottle::Held& held : FLog.Flush(FClock.elapsed()))
        qCWarning(lcRemote).noquote() << "OSC feedback to" << FTarget << "failed" << held.Count << "more times";
    const ShowState now = FSnapshot();
    if (!FLast || FLast->Speaker != now.Speaker) {
        lo_message m = lo_message_new();
        lo_message_add_string(m, now.Speaker.c_str());
        Message(kOscSpeaker.data(), m);
    }
    for (std::size_t i = 0; i < now.Stands.size(); ++i) {
        const StandView& stand = now.Stands[i];
        // A stand beyond the previous snapshot's length always counts as changed.
        if (FLast && i < FLast->Stands.size() && FLast->Stands[i].Actual == stand.Actual &&
            FLast->Stands[i].Target == stand.Target)
            continue;
        lo_message m = lo_message_new();
        lo_message_add_int32(m, stand.Actual);
        lo_message_add_int32(m, stand.Target);
        Message((std::string(kOscStandPrefix) + std::to_string(stand.Stand)).c_str(), m);
    }
    // Stored even when a send failed, so a failed value goes out again only after it changes.
    FLast = now;
}

}  // namespace lecterna

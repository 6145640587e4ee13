// The device watch: inotify and an eventfd for the stop, one blocking ppoll between looks.
#include "Comm32DeviceWatch.h"

#include "Comm32.h"
#include "Comm32Sink.h"
#include "platform/SerialDeviceName.h"
#include "shell/CoreLog.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace lecterna {
namespace {

// A node or link made, moved in or out, removed, or its rights changed (udev sets them
// after it creates a node). Terminal folders change times on every write, so those do not
// count; events about names that do not lead to the device are read and dropped.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM;

// Links followed from the entry towards the node; more is a loop.
constexpr int kMostLinks = 8;

bool DevicePresent(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool EntryPresent(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

// Where a link points now (one step, relative targets taken from the link's folder).
std::filesystem::path LinkTarget(const std::filesystem::path& link) {
    std::error_code error;
    if (!std::filesystem::is_symlink(link, error)) return {};
    std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error) return {};
    return (target.is_absolute() ? target : link.parent_path() / target).lexically_normal();
}

// The folder that holds `path`, or the nearest one above it that exists, and the name in
// it that leads down to `path` (a ports/ folder that is not there yet may be made inside the
// data folder; a by-id folder comes with the first adapter).
void WatchWayTo(const std::filesystem::path& path, std::map<std::string, std::set<std::string>>& names) {
    std::error_code error;
    std::filesystem::path folder = path.parent_path();
    std::filesystem::path name = path.filename();
    while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        if (folder == folder.parent_path()) return;
        name = folder.filename();
        folder = folder.parent_path();
    }
    if (!folder.empty() && !name.empty()) names[folder.string()].insert(name.string());
}

std::string EventText(const inotify_event& event, const std::string& folder) {
    if (event.mask & IN_Q_OVERFLOW) return "events lost (too many at once)";
    if (event.mask & IN_IGNORED) return folder + " removed";
    const std::string path = (std::filesystem::path(folder) / event.name).string();
    if (event.mask & IN_CREATE) return path + " created";
    if (event.mask & IN_MOVED_TO) return path + " moved in";
    if (event.mask & IN_DELETE) return path + " removed";
    if (event.mask & IN_MOVED_FROM) return path + " moved away";
    return path + " changed its rights";
}

std::string Milliseconds(std::chrono::steady_clock::duration span) {
    return std::to_string(std::chrono::ceil<std::chrono::milliseconds>(span).count()) + " ms";
}

}  // namespace

TDeviceWatch::TDeviceWatch(TDeviceWatchSetup setup)
    : FSetup(std::move(setup)),
      FInotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      FStop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!FSetup.Notes) FSetup.Notes = std::make_shared<TWatchNotes>();
    if (!Valid()) {
        CoreLog(CoreLogArea::Serial,
                std::string("cannot watch for the serial device to return: ") + std::strerror(errno));
        return;
    }
    FThread = std::thread([this] { Run(); });
    ::pthread_setname_np(FThread.native_handle(), "TDeviceWatch");
}

TDeviceWatch::~TDeviceWatch() {
    if (FThread.joinable()) {
        const std::uint64_t one = 1;
        if (::write(FStop, &one, sizeof one) != sizeof one)
            CoreLog(CoreLogArea::Serial, "cannot signal the device watch to stop");
        FThread.join();
    }
    if (FInotify >= 0) ::close(FInotify);
    if (FStop >= 0) ::close(FStop);
}

std::string TDeviceWatch::DeviceName() const {
    return ReturningDeviceName(FSetup.CommPort, FSetup.DataFolder, FSetup.ReturnEntry);
}

TDeviceWatch::TAim TDeviceWatch::Aim() const {
    TAim aim;
    aim.Device = DeviceName();
    // The ports/COMn entry is always watched: a link placed there wins over a fallback.
    const std::string ports = SerialPortsFolder(FSetup.DataFolder);
    if (!ports.empty()) WatchWayTo(std::filesystem::path(ports) / FSetup.CommPort, aim.Names);
    // Then every step from the device the port names to the node its links end at: a link
    // in the chain or the node may be the one that comes back.
    std::filesystem::path at = aim.Device;
    for (int step = 0; step <= kMostLinks && !at.empty(); ++step) {
        WatchWayTo(at, aim.Names);
        aim.Node = at.string();
        at = LinkTarget(at);
    }
    if (!EntryPresent(aim.Device))
        aim.Found = TFound::NoEntry;
    else if (!DevicePresent(aim.Device))
        aim.Found = TFound::NoNode;
    else
        aim.Found = TFound::Node;
    return aim;
}

void TDeviceWatch::WatchFolders(const TAim& aim) {
    // Folders no longer on the way lose their watches (one the kernel shares between two
    // names of the same folder only when neither is on the way); unchanged ones keep theirs.
    for (auto it = FWatches.begin(); it != FWatches.end();) {
        if (aim.Names.count(it->first) != 0) {
            ++it;
            continue;
        }
        const int watch = it->second;
        it = FWatches.erase(it);
        const bool shared =
            std::any_of(FWatches.begin(), FWatches.end(), [&](const auto& other) { return other.second == watch; });
        if (!shared && watch >= 0) ::inotify_rm_watch(FInotify, watch);
    }
    FNamesByWatch.clear();
    for (const auto& [folder, names] : aim.Names) {
        auto it = FWatches.find(folder);
        if (it == FWatches.end() || it->second < 0) {
            const int watch = ::inotify_add_watch(FInotify, folder.c_str(), kFolderEvents);
            if (watch < 0)
                FSetup.Notes->Note(FSetup.CommPort,
                                   "cannot watch " + folder + " (" + std::strerror(errno) + "); its changes go unseen");
            it = FWatches.insert_or_assign(folder, watch).first;
        }
        if (it->second >= 0) FNamesByWatch[it->second].insert(names.begin(), names.end());
    }
}

std::string TDeviceWatch::Concerns(const inotify_event& event) {
    std::string folder;
    for (const auto& [path, watch] : FWatches) {
        if (watch == event.wd) folder = path;
    }
    // A lost event, or a folder on the way that went away: look again and watch anew.
    if (event.mask & IN_Q_OVERFLOW) return EventText(event, folder);
    if (event.mask & IN_IGNORED) {
        bool ours = false;
        for (auto& [path, watch] : FWatches) {
            if (watch != event.wd) continue;
            watch = -1;
            ours = true;
        }
        return ours ? EventText(event, folder) : std::string();
    }
    if (event.len == 0) return {};
    const auto names = FNamesByWatch.find(event.wd);
    if (names == FNamesByWatch.end() || names->second.count(event.name) == 0) return {};
    return EventText(event, folder);
}

void TDeviceWatch::Note(const TAim& aim, const std::string& seen, bool reporting,
                        std::chrono::steady_clock::duration retryIn) const {
    std::string state;
    const std::string via = aim.Node == aim.Device ? std::string() : " (named by " + aim.Device + ")";
    switch (aim.Found) {
    case TFound::NoEntry:
        state = aim.Device.empty() ? "the port names no device; waiting for a ports entry"
                                   : "waiting for " + aim.Device + " to be made again";
        break;
    case TFound::NoNode:
        state = "waiting for " + aim.Node + via + " to be there";
        break;
    case TFound::Node:
        state = reporting ? aim.Node + via + " is there: opening the port again"
                          : aim.Node + via + " is there but did not open: trying again in " + Milliseconds(retryIn) +
                                ", or at once when it changes";
        break;
    }
    FSetup.Notes->Note(FSetup.CommPort, seen.empty() ? state : "saw " + seen + "; " + state);
}

void TDeviceWatch::Run() {
    using Clock = std::chrono::steady_clock;
    alignas(inotify_event) char events[4096];
    const Clock::time_point retryAt = Clock::now() + FSetup.RetryAfter;
    bool look = FSetup.RetryAfter <= std::chrono::milliseconds(0);
    bool checkedRefusal = false;
    std::string seen;  // the last event that concerned the device, for the journal
    TAim last;
    bool first = true;
    for (;;) {
        const TAim aim = Aim();
        WatchFolders(aim);
        // Taken again now the watches are in place: an entry or folder made while they were
        // being set up changed the aim without an event to tell of it.
        if (Aim() != aim) {
            look = true;
            continue;
        }
        // Whatever the events said, a device or chain not as it was last round is a change;
        // events are judged by the names of the round they were read in, and a link may have
        // changed again before they were.
        if (!first && aim != last) look = true;
        const bool present = aim.Found == TFound::Node;
        // A device other than the one that refused (the link landed while the open failed)
        // has not been tried: no back-off for it.
        if (present && !checkedRefusal && FSetup.RefusedNode) {
            checkedRefusal = true;
            if (TComm32::NodeOf(aim.Device) != *FSetup.RefusedNode) {
                look = true;
                if (seen.empty()) seen = aim.Device + " changed since the port refused";
            }
        }
        const bool report = present && (look || Clock::now() >= retryAt);
        // One line per change of what it waits for, and for a report a change led to; a retry
        // once the back-off has passed is the refused open's, already in the journal.
        const bool changed = aim.Found != last.Found || aim.Node != last.Node || aim.Device != last.Device;
        if (first || changed || (report && !seen.empty())) Note(aim, seen, report, retryAt - Clock::now());
        first = false;
        last = aim;
        if (report) {
            TCommNotification back;
            back.Code = TCommNotificationCode::DeviceReturned;
            FSetup.Sink->Post(FSetup.Session, std::move(back));
            return;
        }
        // An absent device can only come back with an event; one that is there and unchanged
        // is tried again when the back-off has passed.
        timespec wait{};
        if (present) {
            const auto left = std::max(Clock::duration(0), retryAt - Clock::now());
            const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
            wait.tv_sec = static_cast<time_t>(seconds.count());
            wait.tv_nsec =
                static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
        }
        pollfd fds[2] = {{FStop, POLLIN, 0}, {FInotify, POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, present ? &wait : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            CoreLog(CoreLogArea::Serial, FSetup.CommPort + ": the device watch stopped (" + std::strerror(errno) +
                                             "); the port is not opened again by itself");
            return;
        }
        look = false;
        seen.clear();
        if (ready == 0) continue;  // the back-off has passed: the next round tries the device
        if (fds[0].revents != 0) return;
        ssize_t length = 0;
        while ((length = ::read(FInotify, events, sizeof events)) > 0) {
            for (char* at = events; at < events + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                std::string text = Concerns(*event);
                if (!text.empty()) {
                    look = true;
                    seen = std::move(text);
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
}

}  // namespace lecterna

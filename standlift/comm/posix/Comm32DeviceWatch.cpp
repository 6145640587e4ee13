// The device watch: inotify and an eventfd for the stop, one blocking ppoll between looks.
#include "Comm32DeviceWatch.h"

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

// A node or link made, or moved in, or its permissions changed (udev sets them after it
// creates a node). Terminal folders change times on every write, so only these count.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB;

bool DevicePresent(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// The folder an entry lives in, or the nearest one above it that exists (a ports/ folder
// that is not there yet may be created inside the data folder).
std::string ExistingFolderOf(const std::filesystem::path& entry) {
    std::error_code error;
    std::filesystem::path folder = entry.parent_path();
    while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return folder.string();
}

// Where a link points now (one step, relative targets taken from the link's folder).
std::filesystem::path LinkTarget(const std::filesystem::path& link) {
    std::error_code error;
    if (!std::filesystem::is_symlink(link, error)) return {};
    std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error) return {};
    return target.is_absolute() ? target : link.parent_path() / target;
}

}  // namespace

TDeviceWatch::TDeviceWatch(std::string commPort, std::string dataFolder, std::shared_ptr<TCommSink> sink,
                           std::uint64_t session, std::chrono::milliseconds retryAfter)
    : FCommPort(std::move(commPort)),
      FDataFolder(std::move(dataFolder)),
      FSink(std::move(sink)),
      FSession(session),
      FInotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      FStop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!Valid()) {
        CoreLog(CoreLogArea::Serial,
                std::string("cannot watch for the serial device to return: ") + std::strerror(errno));
        return;
    }
    FThread = std::thread([this, retryAfter] { Run(retryAfter); });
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

// The ports/COMn entry, when the data folder has a ports/ folder at all.
std::filesystem::path TDeviceWatch::PortEntry() const {
    if (FDataFolder.empty()) return {};
    return std::filesystem::path(SerialPortsFolder(FDataFolder)) / FCommPort;
}

// The device node the port opens: the entry's link target, else the device path itself.
std::filesystem::path TDeviceWatch::DeviceNode(const std::string& device) const {
    const std::filesystem::path target = LinkTarget(device);
    return target.empty() ? std::filesystem::path(device) : target;
}

TDeviceWatch::TAim TDeviceWatch::Aim() const {
    // The ports/ folder (a COMn link placed or replaced, even while the name falls back to
    // a /dev/ttyS device), and the folder of the node the port names now (a node created,
    // e.g. /dev/ttyUSB0 or /dev/pts/N).
    TAim aim;
    aim.Device = SerialDeviceName(FCommPort, FDataFolder);
    const std::filesystem::path entry = PortEntry();
    const std::filesystem::path node = DeviceNode(aim.Device);
    if (!entry.empty()) aim.Folders[0] = ExistingFolderOf(entry);
    if (!node.empty()) aim.Folders[1] = ExistingFolderOf(node);
    if (aim.Folders[1] == aim.Folders[0]) aim.Folders[1].clear();
    return aim;
}

void TDeviceWatch::WatchFolders(const TAim& aim) {
    // Unchanged folders keep their watches.
    for (int i = 0; i < 2; ++i) {
        const std::string& folder = aim.Folders[i];
        if (folder == FWatched[i] && (folder.empty() || FWatches[i] >= 0)) continue;
        if (FWatches[i] >= 0) ::inotify_rm_watch(FInotify, FWatches[i]);
        FWatches[i] = -1;
        FWatched[i] = folder;
        if (folder.empty()) continue;
        FWatches[i] = ::inotify_add_watch(FInotify, folder.c_str(), kFolderEvents);
        if (FWatches[i] < 0) CoreLog(CoreLogArea::Serial, "cannot watch " + folder + ": " + std::strerror(errno));
    }
}

bool TDeviceWatch::Concerns(const inotify_event& event, const std::string& device) {
    // A lost event, or a folder still watched that went away: look again and watch anew.
    if (event.mask & IN_Q_OVERFLOW) return true;
    if (event.mask & IN_IGNORED) {
        for (int i = 0; i < 2; ++i) {
            if (event.wd != FWatches[i]) continue;
            FWatches[i] = -1;
            return true;
        }
        return false;
    }
    if (event.len == 0) return false;
    const std::string name(event.name);
    const std::filesystem::path entry = PortEntry();
    if (event.wd == FWatches[0]) {
        // Below a missing ports/ folder any new entry may be the way down to it.
        return entry.parent_path().string() != FWatched[0] || name == entry.filename().string();
    }
    return event.wd == FWatches[1] && name == DeviceNode(device).filename().string();
}

void TDeviceWatch::Run(std::chrono::milliseconds retryAfter) {
    using Clock = std::chrono::steady_clock;
    alignas(inotify_event) char events[4096];
    const Clock::time_point retryAt = Clock::now() + retryAfter;
    bool look = retryAfter <= std::chrono::milliseconds(0);
    for (;;) {
        const TAim aim = Aim();
        WatchFolders(aim);
        // Taken again now the watches are in place: an entry or folder made while they were
        // being set up changed the aim without an event to tell of it, so watch the new aim
        // and look.
        if (Aim() != aim) {
            look = true;
            continue;
        }
        const std::string& device = aim.Device;
        const bool present = DevicePresent(device);
        if (present && (look || Clock::now() >= retryAt)) {
            TCommNotification back;
            back.Code = TCommNotificationCode::DeviceReturned;
            FSink->Post(FSession, std::move(back));
            return;
        }
        // An absent device can only come back with an event; one that is there and unchanged
        // is tried again when the back-off has passed.
        timespec wait{};
        if (present) {
            const auto left = std::max(std::chrono::nanoseconds(0), retryAt - Clock::now());
            const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
            wait.tv_sec = static_cast<time_t>(seconds.count());
            wait.tv_nsec = static_cast<long>((left - seconds).count());
        }
        pollfd fds[2] = {{FStop, POLLIN, 0}, {FInotify, POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, present ? &wait : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            CoreLog(CoreLogArea::Serial, std::string("the device watch stopped: ") + std::strerror(errno));
            return;
        }
        look = false;
        if (ready == 0) continue;  // the back-off has passed: the next round tries the device
        if (fds[0].revents != 0) return;
        // Only events about the entry or the device it names lead to a look; others (a
        // neighbour terminal's times) are read and dropped.
        ssize_t length = 0;
        while ((length = ::read(FInotify, events, sizeof events)) > 0) {
            for (char* at = events; at < events + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                look = look || Concerns(*event, device);
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
}

}  // namespace lecterna

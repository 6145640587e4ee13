// Event loop of the stand controller simulator: reads frames from the line, carries them out
// at their (possibly paced and delayed) time, and writes replies when they fall due.
#include "StandSimulator.h"

#include "platform/PollWait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace lecterna::standsim {
namespace {

// Wait between tries to reopen a device that hung up or could not be opened again.
constexpr auto kReopenInterval = std::chrono::milliseconds(250);

// Puts the line in raw mode and sets its speed; false when tcgetattr or tcsetattr fails, with
// errno left for the caller's message. A rate missing from the switch leaves the device at 9600,
// while ByteTime still paces at the configured rate.
bool MakeRaw(int fd, int baud) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME both 0 a read returns at once with whatever is there, possibly nothing,
    // which TakeInput's read-until-empty loop relies on.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t speed = B9600;
    switch (baud) {
    case 1200:
        speed = B1200;
        break;
    case 2400:
        speed = B2400;
        break;
    case 4800:
        speed = B4800;
        break;
    case 9600:
        speed = B9600;
        break;
    case 19200:
        speed = B19200;
        break;
    case 38400:
        speed = B38400;
        break;
    case 57600:
        speed = B57600;
        break;
    case 115200:
        speed = B115200;
        break;
    default:
        break;  // pacing may use any rate; the device keeps 9600
    }
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Makes frame text fit on one log line: a byte outside 0x20..0x7E, such as a carriage return 0x0D,
// becomes the four characters \x0D.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

}  // namespace

// FBank is built with Now(), which reads FConfig, so FConfig must stay declared before FBank.
// Seeding FNoise from Seed makes the noise bytes repeat from run to run.
StandSimulator::StandSimulator(StandSimConfig config)
    : FConfig(std::move(config)), FBank(FConfig.Stands, Now()), FNoise(FConfig.Seed) {
    // Created before SetBabbling below, which writes to it.
    FWakeEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Babbling from construction: the end time is only fixed by the loop's first TakeBabbleSwitch,
    // so BabbleFor counts from when Run starts.
    if (FConfig.BabbleStand > 0) SetBabbling(true);
}

StandSimulator::~StandSimulator() {
    // The thread must be joined before the line's descriptors are closed under it.
    Stop();
    CloseLine();
    if (FLog) std::fclose(FLog);
    if (FWakeEvent >= 0) ::close(FWakeEvent);
}

// Writing to the wake event breaks the loop out of ppoll so the switch takes effect at once rather
// than at the next deadline. Switching off also clears a start the loop has not yet taken.
void StandSimulator::SetBabbling(bool on) {
    FBabbleStarted.store(on);
    FBabbling.store(on);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FWakeEvent, &one, sizeof one);
}

std::size_t StandSimulator::UnreadInput() const {
    int unread = 0;
    if (FLine < 0 || ::ioctl(FLine, FIONREAD, &unread) != 0 || unread < 0) return 0;
    return static_cast<std::size_t>(unread);
}

void StandSimulator::TakeBabbleSwitch(SimClock::time_point now) {
    // exchange takes each start once; a BabbleFor of zero gives an end of max, so the fault lasts
    // until SetBabbling(false).
    if (FBabbleStarted.exchange(false)) {
        FBabbleEnd = FConfig.BabbleFor.count() > 0 ? now + FConfig.BabbleFor : SimClock::time_point::max();
        LogLine("babbling");
    }
    if (FBabbling.load() && now >= FBabbleEnd) {
        FBabbling.store(false);
        FBabbleEnd = SimClock::time_point::max();
    }
    // Once the fault ends, a babble frame not yet begun is not sent.
    if (!FBabbling.load() && !FOut.empty() && FOut.back().Babble && FOut.back().Sent == 0) FOut.pop_back();
}

// Ten bits a byte, 8N1: at 9600 baud 10'000'000'000 / 9600 = 1'041'666 ns, about 1.04 ms a byte. A
// rate of zero or below is taken as 9600.
SimClock::duration StandSimulator::ByteTime() const {
    const int baud = FConfig.Baud > 0 ? FConfig.Baud : 9600;
    return std::chrono::duration_cast<SimClock::duration>(std::chrono::nanoseconds(10'000'000'000LL / baud));
}

SimClock::time_point StandSimulator::Now() const { return FConfig.Clock ? FConfig.Clock() : SimClock::now(); }

// The log is opened only once, so a second Open keeps the same file; an empty Device selects a new
// pseudo-terminal.
bool StandSimulator::Open(std::string& error) {
    if (!FConfig.LogFile.empty() && !FLog) {
        FLog = std::fopen(FConfig.LogFile.c_str(), "a");
        if (!FLog) {
            error = "cannot open log file " + FConfig.LogFile + ": " + std::strerror(errno);
            return false;
        }
    }
    return FConfig.Device.empty() ? OpenPseudoTerminal(error) : OpenDevice(error);
}

bool StandSimulator::OpenPseudoTerminal(std::string& error) {
    FLine = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128] = {};
    // On any failure CloseLine releases whichever descriptors were already opened.
    if (FLine < 0 || ::grantpt(FLine) != 0 || ::unlockpt(FLine) != 0 || ::ptsname_r(FLine, name, sizeof name) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        CloseLine();
        return false;
    }
    FPortPath = name;
    // Holding the slave open keeps the master from hanging up each time the program
    // closes the port, so the program can close and reopen it at will.
    FHoldSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // The line's raw mode and speed are set through this held slave.
    if (FHoldSlave < 0 || !MakeRaw(FHoldSlave, FConfig.Baud)) {
        error = "cannot open " + FPortPath + ": " + std::strerror(errno);
        CloseLine();
        return false;
    }
    return true;
}

// Also used by Run to reconnect after the device hangs up, with its error ignored.
bool StandSimulator::OpenDevice(std::string& error) {
    FPortPath = FConfig.Device;
    FLine = ::open(FPortPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (FLine < 0 || !MakeRaw(FLine, FConfig.Baud)) {
        error = "cannot open " + FPortPath + ": " + std::strerror(errno);
        CloseLine();
        return false;
    }
    return true;
}

// After this CloseLine no longer closes the slave; the caller owns it.
int StandSimulator::TakeHeldSlave() { return std::exchange(FHoldSlave, -1); }

// Resetting to -1 is how Run tells that the line is closed, and makes a second call harmless.
void StandSimulator::CloseLine() {
    if (FHoldSlave >= 0) ::close(FHoldSlave);
    if (FLine >= 0) ::close(FLine);
    FHoldSlave = -1;
    FLine = -1;
}

// Each turn: carry frames whose time has come, update the babble fault, write what is due, then
// ppoll until the earliest deadline for the stop event, the wake event and the line. Run returns
// true only when stopFd becomes readable.
bool StandSimulator::Run(int stopFd, std::string& error) {
    if (FLine < 0 && !Open(error)) return false;
    SimClock::time_point reopenAt{};
    for (;;) {
        SimClock::time_point now = Now();
        while (!FDue.empty() && FDue.front().At <= now) {
            Carry(FDue.front());
            FDue.pop_front();
        }
        TakeBabbleSwitch(now);
        SimClock::time_point next = SimClock::time_point::max();
        // full is true when the last write would block, so the line is then polled for POLLOUT.
        const bool full = FLine >= 0 && Flush(now, next);
        if (!FDue.empty()) next = std::min(next, FDue.front().At);
        if (FLine < 0) next = std::min(next, reopenAt);
        if (FBabbling.load()) next = std::min(next, FBabbleEnd);

        // When deaf, POLLIN is not asked for, so input piles up in the line's buffer, visible
        // through UnreadInput.
        const bool deaf = FConfig.BabbleDeaf && FBabbling.load();
        pollfd fds[3] = {{stopFd, POLLIN, 0},
                         {FWakeEvent, POLLIN, 0},
                         {FLine, static_cast<short>((deaf ? 0 : POLLIN) | (full ? POLLOUT : 0)), 0}};
        timespec wait{};
        const timespec* waitFor = nullptr;
        // With no deadline ppoll waits with no timeout; a deadline already past gives a zero
        // timeout.
        if (next != SimClock::time_point::max()) {
            wait = ToTimespec(next > now ? next - now : SimClock::duration::zero());
            waitFor = &wait;
        }
        // With the line closed only the stop and wake events are polled. EINTR, e.g. from main's
        // SIGTERM handler, just starts another turn.
        if (::ppoll(fds, FLine >= 0 ? 3 : 2, waitFor, nullptr) < 0) {
            if (errno == EINTR) continue;
            error = std::string("poll: ") + std::strerror(errno);
            return false;
        }
        // The stop event is not drained, so it stays readable.
        if (fds[0].revents != 0) return true;
        // Drained so the wake event does not keep ppoll returning at once.
        if (fds[1].revents != 0) {
            std::uint64_t wakes = 0;
            [[maybe_unused]] const ssize_t got = ::read(FWakeEvent, &wakes, sizeof wakes);
        }
        now = Now();
        if (FLine < 0) {
            // A device that went away: try again now and then until it is back.
            if (now >= reopenAt) {
                std::string ignored;
                // On success reopenAt is left as is; the next turn polls the new line.
                if (!OpenDevice(ignored)) reopenAt = now + kReopenInterval;
            }
            continue;
        }
        // Input is read before the hang-up check so bytes that came with the hang-up are not lost.
        if (fds[2].revents & POLLIN) TakeInput(now);
        if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // A device is closed and retried. The pseudo-terminal's held slave is meant to keep
            // its master from hanging up, so a hang-up there ends Run.
            if (!FConfig.Device.empty()) {
                CloseLine();
                reopenAt = now + kReopenInterval;
                continue;
            }
            error = "the pseudo-terminal hung up";
            return false;
        }
    }
}

void StandSimulator::TakeInput(SimClock::time_point now) {
    char buffer[256];
    for (;;) {
        const ssize_t count = ::read(FLine, buffer, sizeof buffer);
        // Reads until the line is empty (read returns 0 or -1 with EAGAIN on this non-blocking
        // line).
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i) {
            SimClock::time_point at = now;
            if (FConfig.PaceInput) {
                // Each byte ends one ByteTime after the later of now and the previous byte's end:
                // ten bytes read together at t at 9600 baud give the last one t + 10.4 ms.
                FInputLineFree = std::max(FInputLineFree, now) + ByteTime();
                at = FInputLineFree;
            }
            if (auto frame = FReader.Feed(buffer[i])) {
                ++FFramesReceived;
                // Counted, but never carried or answered.
                if (FBabbling.load()) {
                    LogFrame(*frame, "  ignored while babbling");
                    continue;
                }
                LogFrame(*frame);
                FDue.push_back(Due{at + FConfig.ReplyDelay, std::move(*frame)});
            }
        }
    }
}

void StandSimulator::Carry(const Due& due) {
    // Stand numbers are 1-based; only 1..8 fit FLoggedMoving, others still go to Apply but get no
    // motion log.
    const int index = due.Frame.StandNumber - 1;
    const bool known = index >= 0 && index < 8;
    const bool movingBefore = known && FBank.Moving(index, due.At);
    const auto reply = FBank.Apply(due.Frame, due.At);
    if (known) LogMotion(index, movingBefore, due.At);
    if (!reply) return;
    if (FConfig.NoiseBytes > 0) {
        std::string noise;
        std::uniform_int_distribution<int> byte(0, 255);
        while (noise.size() < static_cast<std::size_t>(FConfig.NoiseBytes)) {
            const char c = static_cast<char>(byte(FNoise));
            // Any ':' the generator draws is skipped and drawn again.
            if (c != ':') noise += c;
        }
        // Queued ahead of the reply with the same time, so the noise goes out first.
        FOut.push_back(Piece{std::move(noise), 0, due.At, false});
    }
    // A 10-byte reply with SplitBytes 4 becomes pieces of 4, 4 and 2 bytes due at At, At +
    // SplitGap and At + 2 × SplitGap.
    const std::size_t size = FConfig.SplitBytes > 0 ? static_cast<std::size_t>(FConfig.SplitBytes) : reply->size();
    SimClock::time_point at = due.At;
    for (std::size_t start = 0; start < reply->size(); start += size) {
        FOut.push_back(Piece{reply->substr(start, size), 0, at, false});
        at += FConfig.SplitGap;
    }
}

// Pieces go out strictly in queue order; a front piece not yet due holds back all behind it.
bool StandSimulator::Flush(SimClock::time_point now, SimClock::time_point& next) {
    bool babbled = false;
    for (;;) {
        if (FOut.empty()) {
            if (!FBabbling.load()) break;
            // One piece a turn, then back to the loop as if the line were full: the loop
            // reads the line between pieces, as a controller's receiver goes on receiving
            // while its sender babbles.
            if (babbled) return true;
            // For stand 3 the piece is ":3B" 64 times, 192 bytes, due now.
            const std::string frame = ":" + std::to_string(FConfig.BabbleStand > 0 ? FConfig.BabbleStand : 1) + "B";
            std::string piece;
            for (int i = 0; i < 64; ++i) piece += frame;
            FOut.push_back(Piece{std::move(piece), 0, now, true});
            babbled = true;
        }
        Piece& piece = FOut.front();
        SimClock::time_point due = piece.NotBefore;
        // With pacing a piece also waits for the previous byte to finish on the line.
        if (FConfig.PaceOutput) due = std::max(due, FOutputLineFree);
        if (due > now) {
            next = std::min(next, due);
            return false;
        }
        const std::size_t left = piece.Bytes.size() - piece.Sent;
        // Pacing writes single bytes so each gets its own slot on the line.
        const std::size_t chunk = FConfig.PaceOutput ? 1 : left;
        const ssize_t count = ::write(FLine, piece.Bytes.data() + piece.Sent, chunk);
        // A write that would block keeps the piece and reports the line full.
        if (count < 0) return errno == EAGAIN;
        piece.Sent += static_cast<std::size_t>(count);
        if (piece.Babble) FBabbleBytes += static_cast<std::size_t>(count);
        // Counted from due, not now, so a late turn does not stretch the line rate: the next byte
        // is due 1.04 ms after this one's slot at 9600 baud.
        if (FConfig.PaceOutput) FOutputLineFree = due + ByteTime();
        // A partial write leaves the piece in front with Sent advanced.
        if (piece.Sent == piece.Bytes.size()) FOut.pop_front();
    }
    return false;
}

void StandSimulator::LogFrame(const CommandFrame& frame, const char* extra) {
    // A malformed frame is noted as such even if its checksum also fails.
    const char* note = !frame.WellFormed ? "  malformed" : !frame.ChecksumOk ? "  bad checksum" : "";
    LogLine("*" + Printable(frame.Text) + note + extra);
}

void StandSimulator::LogMotion(int index, bool movingBefore, SimClock::time_point t) {
    if (!FLog) return;
    const bool moving = FBank.Moving(index, t);
    const std::string stand = "stand " + std::to_string(index + 1);
    const std::string counts = std::to_string(FBank.Counts(index, t)) + " counts";
    // An arrival shows at the first frame for that stand after the fact: the program polls
    // all the time, so that is within one poll round of the real moment.
    bool rested = false;
    // Logged as moving but at rest before or after this frame: its rest is logged now. If the
    // frame also sets it moving again, the next step logs the new start.
    if (FLoggedMoving[index] && (!movingBefore || !moving)) {
        FLoggedMoving[index] = false;
        rested = true;
        LogLine(stand + " at rest at " + counts);
    }
    if (moving && !FLoggedMoving[index]) {
        FLoggedMoving[index] = true;
        LogLine(stand + " moving from " + counts);
    }
    // Logged only right after a rest entry leaves no stand logged as moving.
    if (rested && std::none_of(FLoggedMoving.begin(), FLoggedMoving.end(), [](bool m) { return m; }))
        LogLine("all stands at rest");
}

// Stamps use wall-clock time, not the simulated clock; each line is flushed so the log can be
// followed while the simulator runs.
void StandSimulator::LogLine(const std::string& text) {
    if (!FLog) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Nanoseconds to milliseconds: a tv_nsec of 123456789 prints as .123.
    std::fprintf(FLog, "%s.%03ld %s\n", stamp, now.tv_nsec / 1000000, text.c_str());
    std::fflush(FLog);
}

bool StandSimulator::Start(std::string& error) {
    // Already running: nothing to do. Run's error on the thread is discarded.
    if (FThread.joinable()) return true;
    if (FLine < 0 && !Open(error)) return false;
    FStopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FStopEvent < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    FThread = std::thread([this] {
        std::string ignored;
        Run(FStopEvent, ignored);
    });
    return true;
}

void StandSimulator::Stop() {
    if (!FThread.joinable()) return;
    const std::uint64_t one = 1;
    // Makes Run return true; the event is closed only after the join, when Run no longer polls it.
    [[maybe_unused]] const ssize_t written = ::write(FStopEvent, &one, sizeof one);
    FThread.join();
    ::close(FStopEvent);
    FStopEvent = -1;
}

}  // namespace lecterna::standsim

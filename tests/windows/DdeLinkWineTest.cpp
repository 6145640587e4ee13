// The teleprompter link over DDE under Wine: Standlift's client against the stand-in
// teleprompter run as a process of its own (pokes logged with their exact bytes, a refused
// hot link, the start attempt and a started teleprompter that never answers, the peer
// closing), the stand-in poking Standlift's server, and
// the server's rules for topics, items, formats and sizes from a client on another thread.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DdemlClient.h"
#include "DdemlInstance.h"
#include "DdemlServer.h"
#include "TeleprompterDde.h"
#include "link/CuewiseLink.h"
#include "link/DdeBusNames.h"
#include "link/DdeNames.h"
#include "platform/EnvironmentVariable_win.h"
#include "platform/WideText_win.h"
#include "shell/CoreLog.h"
#include "shell/Settings.h"

namespace lecterna {
namespace {

constexpr DWORD kPeerUpMs = 15000;  // a Wine process may take seconds to start on a busy machine
constexpr wchar_t kPeerWindowClass[] = L"LecternaPrompterPeer";

// The running program's folder: its full path cut at the last backslash or slash.
std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// LECTERNA_PEER_FOLDER is taken relative to the program's folder, its slashes turned into
// backslashes, and the result made absolute.
std::wstring PeerFolder() {
    std::wstring relative = WideFromUtf8(LECTERNA_PEER_FOLDER);
    for (wchar_t& c : relative)
        if (c == L'/') c = L'\\';
    wchar_t full[MAX_PATH];
    const DWORD length = ::GetFullPathNameW((ExeFolder() + L"\\" + relative).c_str(), MAX_PATH, full, nullptr);
    return std::wstring(full, length);
}

// The launcher folder holds the cuewise2k.exe that the client's start attempt looks for; the tests
// put it on PATH or make it the current folder.
std::wstring LauncherFolder() { return PeerFolder() + L"\\launcher"; }

// Dispatches every message of this thread (the DDE callbacks arrive this way) until `done`
// holds or the time is up; says whether it held.
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    // The condition is checked only after the queue has been drained, so with ms 0 it is still
    // tested once: Served(..., 0) makes exactly one connection attempt this way.
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done()) return true;
        // Past the deadline the loop ends; otherwise it waits at most 10 ms for any input, so a
        // new message is dispatched without delay.
        if (::GetTickCount64() >= deadline) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Dispatches messages for the whole time, because the condition never holds.
void Pump(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

// Sets an environment variable for the test's time (and so for the processes it starts).
class ScopedEnvironment {
public:
    // The old value and whether the variable existed are read before it is overwritten, so the
    // destructor can put things back as they were.
    ScopedEnvironment(const wchar_t* name, const std::wstring& value)
        : FName(name), FOld(EnvironmentVariable(name)), FHad(::GetEnvironmentVariableW(name, nullptr, 0) > 0) {
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    // A variable that did not exist before is removed again (a null value deletes it), instead of
    // being left empty.
    ~ScopedEnvironment() { ::SetEnvironmentVariableW(FName.c_str(), FHad ? FOld.c_str() : nullptr); }

private:
    std::wstring FName;
    std::wstring FOld;
    bool FHad;
};

class TempFolder {
public:
    // The counter separates several folders made in one run; the process id and the tick count
    // separate the runs.
    TempFolder() {
        static int counter = 0;
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // Wine gives processes of successive runs the same ids: the clock tells the runs apart.
        FPath = std::wstring(temp) + L"lecterna-dde-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter);
        ::CreateDirectoryW(FPath.c_str(), nullptr);
    }
    ~TempFolder() {
        for (const std::wstring& file : FFiles) ::DeleteFileW(file.c_str());
        ::RemoveDirectoryW(FPath.c_str());
    }
    // Only records and returns the path; the file itself is written by whoever receives the name.
    std::wstring File(const wchar_t* name) {
        FFiles.push_back(FPath + L"\\" + name);
        return FFiles.back();
    }

private:
    std::wstring FPath;
    std::vector<std::wstring> FFiles;
};

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::ifstream in(path.c_str(), std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A log line without its time stamp, after checking the stamp's shape.
std::string WithoutTime(const std::string& line) {
    // In the shape each '0' stands for any digit and every other character must match exactly; 23
    // characters are cut off, so the rest keeps its leading space, as in " poke ...".
    static constexpr char kShape[] = "0000-00-00T00:00:00.000";
    constexpr std::size_t kLength = sizeof kShape - 1;
    // A short or badly stamped line comes back with a marker, so comparing it with the expected
    // text fails and shows the line.
    if (line.size() < kLength) return "(short line) " + line;
    for (std::size_t i = 0; i < kLength; ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (kShape[i] == '0' ? !digit : line[i] != kShape[i]) return "(bad time stamp) " + line;
    }
    return line.substr(kLength);
}

// Every stand-in's hidden window.
std::vector<HWND> PeerWindows(DWORD process = 0) {
    struct Search {
        DWORD Process;
        std::vector<HWND> Found;
    } search{process, {}};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            wchar_t name[64];
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (::GetClassNameW(window, name, 64) > 0 && std::wstring(name) == kPeerWindowClass &&
                (s.Process == 0 || owner == s.Process))
                s.Found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// Closes every stand-in as a user would, and waits until their processes have ended.
bool CloseAllPeers() {
    // Each process is opened with SYNCHRONIZE before its window is posted WM_CLOSE, so a handle is
    // still there to wait on once it has exited.
    std::vector<HANDLE> processes;
    for (HWND window : PeerWindows()) {
        DWORD id = 0;
        ::GetWindowThreadProcessId(window, &id);
        if (HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id)) processes.push_back(process);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    const bool ended = PumpUntil(
        [&] {
            for (HANDLE process : processes)
                if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return false;
            return true;
        },
        kPeerUpMs);
    for (HANDLE process : processes) ::CloseHandle(process);
    return ended && PeerWindows().empty();
}

// True once the service answers a conversation on the topic.
bool Served(const std::string& service, const std::string& topic, DWORD ms) {
    // Connecting only needs an instance; the callback answers nothing, and notifications are
    // skipped.
    struct Quiet final : DdemlCallbackTarget {
        HDDEDATA DdeCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) override { return nullptr; }
    } quiet;
    DdemlInstance instance(quiet, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS);
    const DdeString serviceName(instance.Id(), service);
    const DdeString topicName(instance.Id(), topic);
    // Connects again on every pump round until the service accepts or the time runs out; a
    // conversation that comes up is dropped at once, because it is only a probe.
    return PumpUntil(
        [&] {
            const HCONV conv = ::DdeConnect(instance.Id(), serviceName.Get(), topicName.Get(), nullptr);
            if (conv != nullptr) ::DdeDisconnect(conv);
            return conv != nullptr;
        },
        ms);
}

// A stand-in teleprompter started by the test.
class Peer {
public:
    // The first word of the command line is the program's own name; each argument is quoted to
    // keep spaces in paths. CreateProcessW may write into the command line, which is why it gets
    // the string's writable data.
    explicit Peer(const std::vector<std::wstring>& arguments) {
        const std::wstring program = PeerFolder() + L"\\prompterpeer.exe";
        // A limit, so that a stand-in left by a failed test never outlives the run for long.
        std::wstring commandLine = L"prompterpeer --run-ms 120000";
        for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        FStarted = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                    &startup, &FProcess) != 0;
    }
    // A clean close comes first; a process still running after it is terminated, and the handles
    // are closed only when CreateProcessW succeeded.
    ~Peer() {
        Close();
        if (FStarted && ::WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(FProcess.hProcess, 9);
        if (FStarted) {
            ::CloseHandle(FProcess.hThread);
            ::CloseHandle(FProcess.hProcess);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Started() const { return FStarted; }
    // Waits, pumping, for the process to end; its exit code, or -1 when it did not end.
    long Wait(DWORD ms) {
        if (!FStarted) return -1;
        if (!PumpUntil([&] { return ::WaitForSingleObject(FProcess.hProcess, 0) == WAIT_OBJECT_0; }, ms)) return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(FProcess.hProcess, &code);
        return static_cast<long>(code);
    }
    // Closes its window (a clean end: the name is withdrawn, conversations are ended).
    void Close() {
        if (!FStarted) return;
        for (HWND window : PeerWindows(FProcess.dwProcessId)) ::PostMessageW(window, WM_CLOSE, 0, 0);
        Wait(kPeerUpMs);
    }
    // Ends it at once, as a crash would: nothing is withdrawn or ended.
    void Kill() {
        if (!FStarted) return;
        ::TerminateProcess(FProcess.hProcess, 9);
        Wait(kPeerUpMs);
    }

private:
    PROCESS_INFORMATION FProcess{};
    bool FStarted = false;
};

// Ends every process of that program file name (a started stand-in that never showed a
// window); how many there were.
int EndProcessesNamed(const wchar_t* exe) {
    // Process names are compared without regard to case; a process counts only when it could be
    // opened, and it is waited on for up to 5 s after being terminated.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    int ended = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (::lstrcmpiW(entry.szExeFile, exe) != 0) continue;
        if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            ::TerminateProcess(process, 9);
            ::WaitForSingleObject(process, 5000);
            ::CloseHandle(process);
            ++ended;
        }
    }
    ::CloseHandle(snapshot);
    return ended;
}

bool ProcessRuns(const wchar_t* exe) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // The loop stops at the first process whose name matches.
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found; more = ::Process32NextW(snapshot, &entry))
        found = ::lstrcmpiW(entry.szExeFile, exe) == 0;
    ::CloseHandle(snapshot);
    return found;
}

// Starts the stand-in serving the teleprompter's item and waits until it answers.
std::unique_ptr<Peer> ServingPeer(std::vector<std::wstring> arguments) {
    // EXPECT, not ASSERT, so the peer is returned even when it never served, and the calling test
    // fails at its own check.
    auto peer = std::make_unique<Peer>(arguments);
    EXPECT_TRUE(peer->Started());
    EXPECT_TRUE(Served(dde::kCuewiseService, dde::kCuewiseTopic, kPeerUpMs)) << "the stand-in never served";
    return peer;
}

// ---- Standlift's client against the stand-in ----------------------------------------------

class ClientToPeer : public ::testing::Test {
protected:
    // The link is switched on in the settings. When the client reports that the conversation
    // closed, the count goes up and the link is told through DdeClientConv1Close.
    ClientToPeer() {
        Values.CuewiseLinkEnabled = true;
        Client.OnConversationClosed = [this] {
            ++Closes;
            Link.DdeClientConv1Close();
        };
    }
    ~ClientToPeer() override { CloseAllPeers(); }

    std::vector<std::string> PokeLines(const std::wstring& log, std::size_t count) {
        // Waits until the log holds `count` lines and every poke has been acknowledged, then
        // returns whatever lines are there, time stamps stripped, so a timeout still shows what
        // arrived.
        PumpUntil([&] { return ReadLines(log).size() >= count && Client.PokesInFlight() == 0; }, kPeerUpMs);
        std::vector<std::string> lines;
        for (const std::string& line : ReadLines(log)) lines.push_back(WithoutTime(line));
        return lines;
    }

    // Declared before Log, because Log's initializer calls Temp.File and members are initialized
    // in the order they are declared.
    TempFolder Temp;
    std::wstring Log = Temp.File(L"peer.log");
    Settings Values;
    PresetTable Presets{};
    DdemlClient Client;
    int Closes = 0;
    // Windows-1252 as on a Western European system, so the bytes of "ë" are visible.
    CuewiseLink Link{CuewiseLinkLinks{.Values = Values,
                                      .Presets = Presets,
                                      .Client = Client,
                                      .SetDatabaseSelection = {},
                                      .CodePage = SystemCodePage("CP1252"),
                                      .UserLocale = std::locale::classic()}};
};

TEST_F(ClientToPeer, PokesArriveWithTheCodePageBytesAndTheZeroByte) {
    const auto peer = ServingPeer({L"--log", Log});
    Link.OpenCuewiseLink();
    ASSERT_TRUE(Link.ConversationOpen());
    EXPECT_EQ(Link.ClientItem(), dde::kCuewiseItem);

    Link.DdeSend("Now speaking: Zo\u00eb Lind");
    Link.DdeSend("Now speaking: \"A\\B\"");
    EXPECT_EQ(PokeLines(Log, 2), (std::vector<std::string>{
                                     " poke DdeCuewiseServerItem 23 \"Now speaking: Zo\\xEB Lind\\x00\"",
                                     " poke DdeCuewiseServerItem 20 \"Now speaking: \\\"A\\\\B\\\"\\x00\"",
                                 }));
    EXPECT_EQ(Client.PokesInFlight(), 0) << "every poke is acknowledged";
    EXPECT_EQ(Closes, 0);
}

struct RefusedCase {
    const char* what;
    std::vector<std::wstring> arguments;
};

class RefusedHotLink : public ClientToPeer, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedHotLink, ForgetsTheItemAndSendsNothing) {
    std::vector<std::wstring> arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {L"--log", Log});
    const auto peer = ServingPeer(arguments);
    Link.OpenCuewiseLink();
    ASSERT_TRUE(Link.ConversationOpen()) << "the conversation itself comes up";
    // The refused hot link leaves no client item, yet the link counts as open; the text that
    // follows is not poked, and after 1.5 s nothing is in flight or logged.
    EXPECT_EQ(Link.ClientItem(), "");
    EXPECT_TRUE(Link.CuewiseLinkOpen());

    Link.DdeSend("Now speaking: Chair");
    Pump(1500);
    EXPECT_EQ(Client.PokesInFlight(), 0);
    EXPECT_TRUE(ReadLines(Log).empty());
}

// Each case's `what` becomes its test name.
INSTANTIATE_TEST_SUITE_P(Peer, RefusedHotLink,
                         ::testing::Values(RefusedCase{"refused", {L"--refuse-advise"}},
                                           // Longer than the hot link's limit of 1000 ms.
                                           RefusedCase{"stalled", {L"--stall-ms", L"2500"}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ClientToPeer, TheStartAttemptRunsTheStandInFoundOnPath) {
    ASSERT_TRUE(CloseAllPeers());
    ASSERT_FALSE(Served(dde::kCuewiseService, dde::kCuewiseTopic, 0)) << "a stand-in is running already";
    const ScopedEnvironment path(L"PATH", LauncherFolder() + L";" + EnvironmentVariable(L"PATH"));
    const ScopedEnvironment log(L"PROMPTERPEER_LOG", Log);
    // Should the test die, the started stand-in still ends.
    const ScopedEnvironment limit(L"PROMPTERPEER_RUN_MS", L"120000");

    Link.OpenCuewiseLink();
    // Opening with nothing serving starts a program instead, and the link waits for it.
    EXPECT_TRUE(Link.StartPending());
    // The take's text waits for the started stand-in and goes once the conversation is open.
    Link.DdeSend("Now speaking: Chair");
    // The text sent while the start is pending is poked once the conversation comes up: 19 bytes
    // plus the zero byte makes the 20 in the expected line.
    ASSERT_TRUE(PumpUntil([&] { return !Link.StartPending(); }, kPeerUpMs));
    ASSERT_TRUE(Link.ConversationOpen());
    EXPECT_EQ(Link.ClientItem(), dde::kCuewiseItem);
    EXPECT_EQ(PokeLines(Log, 1),
              (std::vector<std::string>{" poke DdeCuewiseServerItem 20 \"Now speaking: Chair\\x00\""}));
    EXPECT_EQ(PeerWindows().size(), 1U);
}

// The started program runs and never serves: the take returns at once, the thread's messages
// go on (a timer of the test ticks) while the start is pending, and the text is then dropped
// with its cause logged.
TEST_F(ClientToPeer, ATakeReturnsWhileTheStartedProgramNeverAnswers) {
    ASSERT_TRUE(CloseAllPeers());
    // A cuewise2k left over from an earlier run would answer or spoil the count checked at the
    // end.
    EndProcessesNamed(L"cuewise2k.exe");
    ASSERT_FALSE(Served(dde::kCuewiseService, dde::kCuewiseTopic, 0)) << "a stand-in is running already";
    const ScopedEnvironment path(L"PATH", LauncherFolder() + L";" + EnvironmentVariable(L"PATH"));
    const ScopedEnvironment log(L"PROMPTERPEER_LOG", Log);
    const ScopedEnvironment late(L"PROMPTERPEER_LATE_MS", L"120000");
    std::vector<std::string> logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged.push_back(line); });

    Link.DdeSend("Now speaking: Chair");
    EXPECT_TRUE(Link.StartPending());
    EXPECT_TRUE(PumpUntil([] { return ProcessRuns(L"cuewise2k.exe"); }, kPeerUpMs)) << "the program did not start";
    // The timer callback is a plain function pointer, so it cannot capture: the counter is static,
    // and it is reset because a static keeps its value across runs.
    static std::atomic<int> ticks{0};
    ticks = 0;
    // A thread timer without a window is delivered through this thread's queue, so five ticks show
    // that messages were dispatched while the start was pending.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
    EXPECT_TRUE(PumpUntil([] { return ticks >= 5; }, kPeerUpMs));
    EXPECT_TRUE(Link.StartPending()) << "the start ended before the thread had run its timer";
    Link.DdeSend("Now speaking: Keynote");

    EXPECT_TRUE(PumpUntil([&] { return !Link.StartPending(); }, kPeerUpMs));
    ::KillTimer(nullptr, timer);
    SetCoreLogSink(old);
    EXPECT_FALSE(Link.ConversationOpen());
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("text for the teleprompter dropped: cuewise2k did not come up") != std::string::npos;
    })) << (logged.empty() ? std::string("nothing logged") : logged.back());
    // The program that was started is still running after its text was dropped; exactly one was
    // ended.
    EXPECT_EQ(EndProcessesNamed(L"cuewise2k.exe"), 1);
    EXPECT_TRUE(ReadLines(Log).empty());
}

TEST_F(ClientToPeer, TheStartAttemptNeverRunsAProgramFromTheCurrentFolder) {
    ASSERT_TRUE(CloseAllPeers());
    wchar_t current[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, current);
    // The launcher is made the current folder, so cuewise2k.exe is reachable there only by a
    // relative name.
    ASSERT_TRUE(::SetCurrentDirectoryW(LauncherFolder().c_str()));
    {
        // The current folder, named or as an empty entry, and a relative way to it.
        const ScopedEnvironment path(L"PATH", L".;;launcher;" + EnvironmentVariable(L"PATH"));
        // Neither ".", an empty entry, nor the relative "launcher" finds the program, and the
        // start attempt fails without running it.
        EXPECT_EQ(DdemlClient::FindServerProgram(dde::kCuewiseService), L"");
        EXPECT_FALSE(Client.StartServerProgram(dde::kCuewiseService, dde::kCuewiseTopic));
    }
    ::SetCurrentDirectoryW(current);
    EXPECT_TRUE(PeerWindows().empty());

    const ScopedEnvironment path(L"PATH", L"C:\\nowhere;" + LauncherFolder());
    // An absolute folder after a missing one is found; CompareStringOrdinal's TRUE argument makes
    // the comparison ignore case.
    EXPECT_EQ(::CompareStringOrdinal(DdemlClient::FindServerProgram(dde::kCuewiseService).c_str(), -1,
                                     (LauncherFolder() + L"\\cuewise2k.exe").c_str(), -1, TRUE),
              CSTR_EQUAL);
}

TEST_F(ClientToPeer, ThePeerClosingRaisesTheCloseEventAndTheNextTextSetsTheLinkUpAgain) {
    auto peer = ServingPeer({L"--log", Log});
    Link.OpenCuewiseLink();
    ASSERT_TRUE(Link.ConversationOpen());

    // A clean close from the peer raises exactly one close event, and both the link and the client
    // count as closed.
    peer->Close();
    EXPECT_TRUE(PumpUntil([&] { return Closes > 0; }, kPeerUpMs));
    EXPECT_EQ(Closes, 1);
    EXPECT_FALSE(Link.CuewiseLinkOpen());
    EXPECT_FALSE(Client.ConversationOpen());

    const std::wstring secondLog = Temp.File(L"second.log");
    const auto second = ServingPeer({L"--log", secondLog});
    Link.DdeSend("Now speaking: Chair");
    EXPECT_TRUE(Link.ConversationOpen());
    EXPECT_EQ(PokeLines(secondLog, 1),
              (std::vector<std::string>{" poke DdeCuewiseServerItem 20 \"Now speaking: Chair\\x00\""}));
}

TEST_F(ClientToPeer, APeerThatDiedEndsTheConversationAtTheNextPoke) {
    auto peer = ServingPeer({L"--log", Log});
    Link.OpenCuewiseLink();
    ASSERT_TRUE(Link.ConversationOpen());

    // A process that is killed withdraws nothing, so the client notices only when its next poke
    // fails; that failure must end the conversation within 5 s, and nothing is logged.
    peer->Kill();
    Pump(200);
    Link.DdeSend("Now speaking: Chair");
    EXPECT_TRUE(PumpUntil([&] { return Closes > 0; }, 5000));
    EXPECT_FALSE(Link.CuewiseLinkOpen());
    EXPECT_TRUE(ReadLines(Log).empty());
}

// ---- the stand-in poking Standlift's server -------------------------------------------------

class PeerToServer : public ::testing::Test {
protected:
    PeerToServer() {
        Presets[3].ID = u"Chair";
        // Both names match "chair" if case is ignored; the tests expect index 3, the earlier one,
        // even though index 9's spelling matches exactly.
        Presets[9].ID = u"chair";  // later, same name in other letters: never chosen by name
    }

    Settings Values;
    PresetTable Presets{};
    std::vector<int> Selected;
    TeleprompterDde Dde{TeleprompterDdeLinks{.Values = Values,
                                             .Presets = Presets,
                                             .SetDatabaseSelection = [this](int n) { Selected.push_back(n); },
                                             .ServerService = "Standlift"}};
};

TEST_F(PeerToServer, APokedNameSelectsItsPreset) {
    Peer poke({L"--poke", L"chair"});
    EXPECT_EQ(poke.Wait(kPeerUpMs), 0);
    EXPECT_EQ(Dde.Server().Item().Lines(), std::vector<std::string>{"chair"});
    EXPECT_EQ(Selected, std::vector<int>{3});
}

TEST_F(PeerToServer, ANameOfNoPresetIsAcknowledgedAndIgnored) {
    Peer poke({L"--poke", L"Nobody"});
    EXPECT_EQ(poke.Wait(kPeerUpMs), 0);
    EXPECT_EQ(Dde.Server().Item().Lines(), std::vector<std::string>{"Nobody"});
    EXPECT_TRUE(Selected.empty());
}

TEST_F(PeerToServer, ThePokeFailsForAServiceNobodyServes) {
    Peer poke({L"--poke", L"Chair", L"--service", L"NoSuchProgram"});
    // Exit code 1 when no server answers the named service; the item and the selection stay
    // untouched.
    EXPECT_EQ(poke.Wait(kPeerUpMs), 1);
    EXPECT_TRUE(Dde.Server().Item().Lines().empty());
    EXPECT_TRUE(Selected.empty());
}

// ---- the server's rules, from a client on a thread of its own ---------------------------------

// A client thread's DDE instance: records the hot link's data.
class ThreadClient final : public DdemlCallbackTarget {
public:
    // A client-only instance of its own, owned by the thread that creates it; registration notices
    // are skipped.
    ThreadClient() : FInstance(*this, APPCMD_CLIENTONLY | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS) {}
    ~ThreadClient() {
        if (FConv != nullptr) ::DdeDisconnect(FConv);
    }

    bool Connect(const std::string& topic) {
        // Any earlier conversation is dropped first, so a failed connect leaves FConv null.
        if (FConv != nullptr) ::DdeDisconnect(FConv);
        const DdeString service(FInstance.Id(), "Standlift");
        const DdeString topicName(FInstance.Id(), topic);
        FConv = ::DdeConnect(FInstance.Id(), service.Get(), topicName.Get(), nullptr);
        return FConv != nullptr;
    }
    // A synchronous transaction; its data handle's bytes, and whether it succeeded.
    bool Transact(UINT type, const std::string& item, UINT format, const std::string& data = {},
                  std::string* answer = nullptr) {
        const DdeString itemName(FInstance.Id(), item);
        DWORD result = 0;
        // Empty data is passed as a null pointer with length 0; the call is synchronous with a
        // 5000 ms limit, and the result flags are written to `result`.
        const HDDEDATA done =
            ::DdeClientTransaction(data.empty() ? nullptr : reinterpret_cast<LPBYTE>(const_cast<char*>(data.data())),
                                   static_cast<DWORD>(data.size()), FConv, itemName.Get(), format, type, 5000, &result);
        // A refused poke may still return a handle: the acknowledgement's flag tells.
        if (type == XTYP_POKE) return done != nullptr && (result & DDE_FACK) != 0;
        // For a request, the first DdeGetData call gives the size, the second copies the bytes,
        // zero byte included, and the handle is then freed.
        if (done != nullptr && answer != nullptr && type == XTYP_REQUEST) {
            answer->assign(::DdeGetData(done, nullptr, 0, 0), '\0');
            ::DdeGetData(done, reinterpret_cast<LPBYTE>(answer->data()), static_cast<DWORD>(answer->size()), 0);
            ::DdeFreeDataHandle(done);
        }
        return done != nullptr;
    }
    // Pumps this thread until hot link data came.
    bool WaitForAdvise(DWORD ms) {
        return PumpUntil([&] { return !Advised.empty(); }, ms);
    }

    std::string Advised;

private:
    // Only hot-link data is recorded, zero byte included, and acknowledged with DDE_FACK; every
    // other transaction gets null.
    HDDEDATA DdeCallback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) override {
        if (type != XTYP_ADVDATA || data == nullptr) return nullptr;
        Advised.assign(::DdeGetData(data, nullptr, 0, 0), '\0');
        ::DdeGetData(data, reinterpret_cast<LPBYTE>(Advised.data()), static_cast<DWORD>(Advised.size()), 0);
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
    }

    DdemlInstance FInstance;
    HCONV FConv = nullptr;
};

// Runs `body` on a new thread while this one pumps, so the server here answers it.
void OnClientThread(const std::function<void(ThreadClient&)>& body) {
    // The body runs on a new thread with a DDE instance of its own, while this thread pumps so the
    // server created here can answer; after at most 60 s the thread is joined.
    std::atomic<bool> done{false};
    std::thread thread([&] {
        ThreadClient client;
        body(client);
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 60000);
    thread.join();
}

class ServerRules : public ::testing::Test {
protected:
    std::vector<std::vector<std::string>> Pokes;
    bool AcceptHotLink = true;
    // OnAdvise returns AcceptHotLink at the moment of the advise request, so a test sets it before
    // the client connects.
    DdemlServer Server{
        {"Standlift", dde::kServerTopic, dde::kServerItem},
        {.OnPoke = [this](const std::vector<std::string>& lines, const std::string&) { Pokes.push_back(lines); },
         .OnAdvise = [this](const std::string&) { return AcceptHotLink; }}};
};

TEST_F(ServerRules, TheTopicMatchesWithoutRegardToCase) {
    ASSERT_TRUE(Server.Registered());
    OnClientThread([](ThreadClient& client) {
        // The topic is matched as a whole but without regard to case; a shortened topic and
        // another program's topic are refused.
        EXPECT_TRUE(client.Connect("Conference Stand Control"));
        EXPECT_TRUE(client.Connect("CONFERENCE stand control"));
        EXPECT_FALSE(client.Connect("Conference Stand"));
        EXPECT_FALSE(client.Connect("Quorvex Cuewise - Lecterna"));
    });
}

struct PokeCase {
    const char* what;
    std::string item;
    UINT format;
    std::string data;
    bool accepted;
    std::vector<std::string> lines;  // the item's lines afterwards
};

class ServerPokes : public ServerRules, public ::testing::WithParamInterface<PokeCase> {};

TEST_P(ServerPokes, TakeTextIntoTheItemOnly) {
    const PokeCase& c = GetParam();
    bool sent = false;
    OnClientThread([&](ThreadClient& client) {
        ASSERT_TRUE(client.Connect("conference stand control"));
        sent = client.Transact(XTYP_POKE, c.item, c.format, c.data);
    });
    EXPECT_EQ(sent, c.accepted) << "the poke's acknowledgement";
    // A refused poke must neither run the hook nor change the item's lines.
    EXPECT_EQ(Pokes.size(), c.accepted ? 1U : 0U) << "the hook runs for an accepted poke only";
    EXPECT_EQ(Server.Item().Lines(), c.lines);
}

// kMaxPokeBytes − 1 letters plus the zero byte is exactly kMaxPokeBytes bytes and is accepted; the
// over-limit case adds a byte after the zero byte and is refused.
const std::string kAtLimit = std::string(DdeServerItem::kMaxPokeBytes - 1, 'n') + '\0';

// The first case is 5 + 2 + 7 + 1 + 3 + 1 = 19 bytes; both CR LF and a bare LF end a line, and the
// zero byte ends the text. Only CF_TEXT pokes to the server's item are taken.
INSTANTIATE_TEST_SUITE_P(
    Server, ServerPokes,
    ::testing::Values(
        PokeCase{"lines",
                 dde::kServerItem,
                 CF_TEXT,
                 std::string("Chair\r\nKeynote\nEnd\0", 19),
                 true,
                 {"Chair", "Keynote", "End"}},
        PokeCase{"code_page_bytes", dde::kServerItem, CF_TEXT, std::string("Zo\xEB\0", 4), true, {"Zo\xEB"}},
        PokeCase{"other_item", "OtherItem", CF_TEXT, std::string("Chair\0", 6), false, {}},
        PokeCase{"unicode_text", dde::kServerItem, CF_UNICODETEXT, std::string("C\0h\0\0\0", 6), false, {}},
        PokeCase{"at_the_limit",
                 dde::kServerItem,
                 CF_TEXT,
                 kAtLimit,
                 true,
                 {std::string(DdeServerItem::kMaxPokeBytes - 1, 'n')}},
        PokeCase{"over_the_limit", dde::kServerItem, CF_TEXT, kAtLimit + 'x', false, {}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ServerRules, RequestsAndHotLinksAnswerTheLinesWithCrLf) {
    std::string requested;
    std::string advised;
    std::string otherItem = "untouched";
    OnClientThread([&](ThreadClient& client) {
        ASSERT_TRUE(client.Connect(dde::kServerTopic));
        // The hot link is started before the poke, so the poke itself sends the advise data.
        ASSERT_TRUE(client.Transact(XTYP_ADVSTART, dde::kServerItem, CF_TEXT));
        ASSERT_TRUE(client.Transact(XTYP_POKE, dde::kServerItem, CF_TEXT, std::string("Chair\nKeynote\0", 14)));
        client.WaitForAdvise(5000);
        advised = client.Advised;
        client.Transact(XTYP_REQUEST, dde::kServerItem, CF_TEXT, {}, &requested);
        // otherItem becomes "refused" only when the request fails; a request that succeeded would
        // overwrite it with its data.
        if (!client.Transact(XTYP_REQUEST, "OtherItem", CF_TEXT, {}, &otherItem)) otherItem = "refused";
    });
    // Each stored line comes back followed by CR LF, and the text ends with a zero byte: 5 + 2 + 7
    // + 2 + 1 = 17 bytes.
    const std::string expected("Chair\r\nKeynote\r\n\0", 17);
    EXPECT_EQ(advised, expected);
    EXPECT_EQ(requested, expected);
    EXPECT_EQ(otherItem, "refused");
}

TEST_F(ServerRules, TheAdviseHookCanRefuseTheHotLink) {
    AcceptHotLink = false;
    bool started = true;
    std::string requested;
    OnClientThread([&](ThreadClient& client) {
        ASSERT_TRUE(client.Connect(dde::kServerTopic));
        started = client.Transact(XTYP_ADVSTART, dde::kServerItem, CF_TEXT);
        client.Transact(XTYP_POKE, dde::kServerItem, CF_TEXT, std::string("Chair\0", 6));
        client.Transact(XTYP_REQUEST, dde::kServerItem, CF_TEXT, {}, &requested);
    });
    // Refusing the hot link does not stop requests: the poked line comes back as "Chair" CR LF
    // zero, 8 bytes.
    EXPECT_FALSE(started);
    EXPECT_EQ(requested, std::string("Chair\r\n\0", 8)) << "requests are still answered";
}

// Only the file name counts: the folder "x.y" is skipped, the name is cut at its first dot
// ("standlift.v2.exe" gives "standlift"), and a name without a dot is kept whole.
TEST(ServiceName, IsTheProgramFileNameUpToItsFirstDot) {
    EXPECT_EQ(dde::ServiceFromProgramFile("C:\\Program Files\\Lecterna\\Standlift.exe"), "Standlift");
    EXPECT_EQ(dde::ServiceFromProgramFile("C:/Lecterna/standlift.v2.exe"), "standlift");
    EXPECT_EQ(dde::ServiceFromProgramFile("D:\\x.y\\Standlift"), "Standlift");
}

}  // namespace
}  // namespace lecterna

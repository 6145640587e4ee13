// [Remote] of standlift.ini.
#include "remote/RemoteSettings.h"

#include "shell/CoreLog.h"
#include "shell/FileRead.h"
#include "shell/ProfileFile.h"

#include <string_view>

namespace lecterna {
namespace {

// Key names within the [Remote] section; the same names are used for reading and for writing.
constexpr std::string_view kSection = "Remote";
constexpr std::string_view kEnabled = "Enabled";
constexpr std::string_view kPort = "Port";
constexpr std::string_view kListen = "Listen";
constexpr std::string_view kOscPort = "OSC Port";
constexpr std::string_view kOscAllow = "OSC Allow";
constexpr std::string_view kOscFeedback = "OSC Feedback";
constexpr std::string_view kHostNames = "Host Names";

// A missing key gives the default without a log line. Text that does not parse, or a value outside
// 0–65535, is logged and also gives the default. Decimal or 0x hex is accepted: "0x1F90" gives
// 8080.
int ReadPort(const ProfileFile& file, std::string_view key, int defaultValue) {
    const auto text = file.Read(kSection, key);
    if (!text) return defaultValue;
    const auto value = ParseProfileInteger(*text, IntegerForms::DecimalOrHex0x);
    if (!value || *value < 0 || *value > 65535) {
        CoreLog(CoreLogArea::Remote,
                "[Remote] " + std::string(key) + "=" + *text + " is no port; using " + std::to_string(defaultValue));
        return defaultValue;
    }
    return static_cast<int>(*value);
}

}  // namespace

RemoteSettings LoadRemoteSettings(const ProfileFile& file) {
    const RemoteSettings defaults;
    RemoteSettings s;
    s.Enabled = file.ReadBool(kSection, kEnabled, defaults.Enabled);
    s.Port = ReadPort(file, kPort, defaults.Port);
    // The HTTP port may not be 0, so 0 becomes the default. The OSC port keeps 0 as read.
    if (s.Port == 0) s.Port = defaults.Port;
    s.Listen = file.ReadString(kSection, kListen, defaults.Listen);
    s.OscPort = ReadPort(file, kOscPort, defaults.OscPort);
    s.OscAllow = file.ReadString(kSection, kOscAllow, defaults.OscAllow);
    s.OscFeedback = file.ReadString(kSection, kOscFeedback, defaults.OscFeedback);
    s.HostNames = file.ReadString(kSection, kHostNames, defaults.HostNames);
    return s;
}

RemoteSettings LoadRemoteSettings(const std::string& settingsFileName) {
    return LoadRemoteSettings(ProfileFile::Load(settingsFileName));
}

// Writes every key, whatever the file held, except Host Names, which is guarded below.
void ApplyRemoteSettings(const RemoteSettings& s, ProfileFile& file) {
    file.WriteBool(kSection, kEnabled, s.Enabled);
    file.WriteInteger(kSection, kPort, s.Port);
    file.WriteString(kSection, kListen, s.Listen);
    file.WriteInteger(kSection, kOscPort, s.OscPort);
    file.WriteString(kSection, kOscAllow, s.OscAllow);
    file.WriteString(kSection, kOscFeedback, s.OscFeedback);
    // Only an administrator writes it; a file without it stays without it.
    if (!s.HostNames.empty() || file.Read(kSection, kHostNames)) file.WriteString(kSection, kHostNames, s.HostNames);
}

// The file is loaded and only its [Remote] keys are changed, so the other sections are kept. An
// unreadable file, or a failed save, is logged and returns false.
bool SaveRemoteSettings(const RemoteSettings& settings, const std::string& settingsFileName) {
    FileReadStatus read = FileReadStatus::Read;
    ProfileFile file = ProfileFile::Load(settingsFileName, &read);
    // The other keys are in that file: an unreadable one is not replaced by [Remote] alone.
    if (read == FileReadStatus::Unreadable) {
        CoreLog(CoreLogArea::Remote, "cannot read " + settingsFileName + " to write the remote control's keys");
        return false;
    }
    ApplyRemoteSettings(settings, file);
    if (!file.Save(settingsFileName)) {
        CoreLog(CoreLogArea::Remote, "cannot write the remote control's keys to " + settingsFileName);
        return false;
    }
    return true;
}

// The control token file sits next to the settings file.
std::string RemoteTokenFileName(const std::string& settingsFileName) {
    return FileBeside(settingsFileName, "remote.token");
}

// The view link's token file sits next to the settings file.
std::string RemoteViewTokenFileName(const std::string& settingsFileName) {
    return FileBeside(settingsFileName, "remote-view.token");
}

// Splits on commas and trims spaces and tabs around each name, dropping empty pieces: " a, ,b "
// gives "a" and "b".
std::vector<std::string> SplitRemoteHostNames(std::string_view text) {
    std::vector<std::string> names;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

}  // namespace lecterna

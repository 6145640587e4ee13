// [Remote] of standlift.ini.
#include "remote/RemoteSettings.h"

#include "shell/CoreLog.h"
#include "shell/FileRead.h"
#include "shell/ProfileFile.h"

#include <string_view>

namespace lecterna {
namespace {

constexpr std::string_view kSection = "Remote";
constexpr std::string_view kEnabled = "Enabled";
constexpr std::string_view kPort = "Port";
constexpr std::string_view kListen = "Listen";
constexpr std::string_view kOscPort = "OSC Port";
constexpr std::string_view kOscAllow = "OSC Allow";
constexpr std::string_view kOscFeedback = "OSC Feedback";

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
    if (s.Port == 0) s.Port = defaults.Port;
    s.Listen = file.ReadString(kSection, kListen, defaults.Listen);
    s.OscPort = ReadPort(file, kOscPort, defaults.OscPort);
    s.OscAllow = file.ReadString(kSection, kOscAllow, defaults.OscAllow);
    s.OscFeedback = file.ReadString(kSection, kOscFeedback, defaults.OscFeedback);
    return s;
}

RemoteSettings LoadRemoteSettings(const std::string& settingsFileName) {
    return LoadRemoteSettings(ProfileFile::Load(settingsFileName));
}

void ApplyRemoteSettings(const RemoteSettings& s, ProfileFile& file) {
    file.WriteBool(kSection, kEnabled, s.Enabled);
    file.WriteInteger(kSection, kPort, s.Port);
    file.WriteString(kSection, kListen, s.Listen);
    file.WriteInteger(kSection, kOscPort, s.OscPort);
    file.WriteString(kSection, kOscAllow, s.OscAllow);
    file.WriteString(kSection, kOscFeedback, s.OscFeedback);
}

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

std::string RemoteTokenFileName(const std::string& settingsFileName) {
    const std::size_t slash = settingsFileName.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : settingsFileName.substr(0, slash + 1);
    return folder + "remote.token";
}

}  // namespace lecterna

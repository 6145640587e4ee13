// The remote control's keys, section [Remote] of standlift.ini. They are read at start and
// written only when the operator changes them in the remote control window, so a settings
// file that never had them stays as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lecterna {

class ProfileFile;

struct RemoteSettings {
    bool Enabled = false;
    int Port = 8420;
    std::string Listen;  // one address; empty: every address
    int OscPort = 0;     // 0: off
    std::string OscAllow = "127.0.0.1";
    std::string OscFeedback;  // host:port; empty: none
    std::string HostNames;    // comma-separated names the server answers to besides its own

    friend bool operator==(const RemoteSettings&, const RemoteSettings&) = default;
};

// A port outside 1..65535 reads as the default (8420; 0 for OSC, which is off).
RemoteSettings LoadRemoteSettings(const ProfileFile& file);
RemoteSettings LoadRemoteSettings(const std::string& settingsFileName);
void ApplyRemoteSettings(const RemoteSettings& settings, ProfileFile& file);
// Loads the file as it is now, writes the [Remote] keys and replaces it; false when the
// file exists but cannot be read, or cannot be written (logged).
bool SaveRemoteSettings(const RemoteSettings& settings, const std::string& settingsFileName);

// The control link's token file beside the settings file, and the view link's.
std::string RemoteTokenFileName(const std::string& settingsFileName);
std::string RemoteViewTokenFileName(const std::string& settingsFileName);

// "stage-pc.local, remote.venue.lan" as names, blanks around them dropped.
std::vector<std::string> SplitRemoteHostNames(std::string_view text);

}  // namespace lecterna

// The teleprompter link as the program carries it: over DDE on Windows
// (ProgramTeleprompter_win.cpp), on the session bus elsewhere (ProgramTeleprompter_posix.cpp).
// Both take the same links and hold the same link rules.
#pragma once

#include <QLoggingCategory>

#include "presets/Preset.h"

#include <functional>
#include <memory>
#include <string>

// lecterna.link: defined by the session bus link, which logs under it itself, and on Windows
// by the program for the plain Win32 link, which logs through the core.
Q_DECLARE_LOGGING_CATEGORY(lcTeleprompterLink)

namespace lecterna {

class CuewiseLink;
struct Settings;

class ProgramTeleprompter {
public:
    // takePreset: a name poked in takes preset n (from 0); service: the program file's name
    // up to its first ".", under which the program serves the link.
    ProgramTeleprompter(const Settings& values, const PresetTable& presets, std::function<void(int n)> takePreset,
                        std::string service);
    ~ProgramTeleprompter();
    ProgramTeleprompter(const ProgramTeleprompter&) = delete;
    ProgramTeleprompter& operator=(const ProgramTeleprompter&) = delete;

    CuewiseLink& Link();

private:
    struct TTransport;  // TeleprompterBus or TeleprompterDde
    std::unique_ptr<TTransport> FTransport;
};

}  // namespace lecterna

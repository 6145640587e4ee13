// The core's one logging hook: failures the core absorbs without telling the operator are
// written here with their cause. Qt-free; the program or a test may install its own sink.
#pragma once

#include <functional>
#include <string>

namespace lecterna {

// What a line is about, so that the program can file it under its own logging category.
enum class CoreLogArea { General, Serial, Files, Link, Help, Setup, Remote, Venue };

// Warning: something failed and was absorbed. Info: an event an administrator follows, such
// as a remote client refused or a command from the network. Debug: a detail worth knowing
// when tracing, such as a driver option the device does not offer.
enum class CoreLogLevel { Warning, Info, Debug };

using CoreLogSink = std::function<void(const std::string& line)>;
using CoreLogAreaSink = std::function<void(CoreLogArea area, CoreLogLevel level, const std::string& line)>;

// Replaces the line sink (an empty one restores the default); returns the old one. A line
// sink, where set, takes every line, whatever its area: tests capture with it.
CoreLogSink SetCoreLogSink(CoreLogSink sink);

// Replaces the area sink, used when no line sink is set; returns the old one. Without
// either, lines go to standard error.
CoreLogAreaSink SetCoreLogAreaSink(CoreLogAreaSink sink);

// Hands one line to the sink; never throws. The first form is a general warning.
void CoreLog(const std::string& line);
void CoreLog(CoreLogArea area, const std::string& line, CoreLogLevel level = CoreLogLevel::Warning);

// The area's short name ("serial", "files", ...), as the default sink prints it.
const char* CoreLogAreaName(CoreLogArea area);

}  // namespace lecterna

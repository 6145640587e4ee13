// The core's one logging hook: failures the core absorbs without telling the operator are
// written here with their cause. Qt-free; the program or a test may install its own sink.
#pragma once

#include <functional>
#include <string>

namespace lecterna {

using CoreLogSink = std::function<void(const std::string& line)>;

// Replaces the sink (an empty one restores the default, standard error); returns the old one.
CoreLogSink SetCoreLogSink(CoreLogSink sink);

// Hands one line to the sink; never throws.
void CoreLog(const std::string& line);

}  // namespace lecterna

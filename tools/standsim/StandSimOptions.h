// Command line of the standsim program: options to configuration, and the --help text.
#pragma once

#include "StandSimulator.h"

#include <string>
#include <vector>

namespace lecterna::standsim {

struct StandSimOptions {
    StandSimConfig Config;
    std::string Link;  // symlink to place to the port, e.g. <data folder>/ports/COM1
    bool Help = false;
};

// False with a message in error for an unknown option or a bad value.
bool ParseStandSimOptions(const std::vector<std::string>& args, StandSimOptions& options, std::string& error);

std::string StandSimUsage();

}  // namespace lecterna::standsim

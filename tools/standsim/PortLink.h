// The symbolic link standsim places so that the program finds the simulated port under its
// usual name (e.g. <data folder>/ports/COM1).
#pragma once

#include <string>

namespace lecterna::standsim {

// Creates link -> target, replacing whatever link is there, creating missing folders.
// The replacement is atomic (a new link renamed over the old one).
bool PlacePortLink(const std::string& link, const std::string& target, std::string& error);

// Removes link if it still points to target (another simulator may have replaced it).
void RemovePortLink(const std::string& link, const std::string& target);

}  // namespace lecterna::standsim

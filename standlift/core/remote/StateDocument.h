// The show's state as every door publishes it: the JSON document of GET /api/state, the
// WebSocket's message around it, and the venue's copy with the room added.
#pragma once

#include <string>

#include "command/ShowState.h"

namespace lecterna {

// {"online":…, "presets":[…], "runOrder":{…}, "speaker":…, "stands":[…]}, compact, keys in
// order.
std::string StateToJson(const ShowState& state);
// {"payload": <state>, "tag": "state"}
std::string StateMessage(const std::string& stateJson);

}  // namespace lecterna

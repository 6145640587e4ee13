// A command's JSON fields, as the HTTP API's bodies and the venue's cmd/ payloads carry them:
// {"entry": n}, {"preset": n} or {"name": "..."}. One reading for every door that speaks JSON.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "remote/RemoteCommand.h"

namespace lecterna {

struct RemoteCommandFields {
    std::optional<RemoteCommand> Command;  // none: refused
    int Status = 400;                      // of the refusal: 400 wrong fields, 404 no such command
    std::string Why;
};

// `verb` is "runorder/take", "runorder/next", "preset/take" or "abort"; `object` a JSON object.
RemoteCommandFields ReadRemoteCommandFields(std::string_view verb, const nlohmann::json& object);

}  // namespace lecterna

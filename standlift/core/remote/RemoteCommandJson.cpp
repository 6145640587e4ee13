/*
 * Turns a command's verb, taken from a path or payload, and a parsed JSON object into a
 * RemoteCommand, or into a refusal with an HTTP status and a reason. IntegerField accepts any JSON
 * number with a whole value within int, whether the library stored it as unsigned, signed or
 * floating. ReadRemoteCommandFields uses it for the entry and preset numbers. An unknown verb
 * gives 404 and wrong fields give 400.
 */
#include "remote/RemoteCommandJson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace lecterna {
namespace {

using Json = nlohmann::json;

// An integer the operator could mean: a JSON number without a fraction, within int.
std::optional<int> IntegerField(const Json& value) {
    // Example: 3000000000 arrives as unsigned, is over int's maximum, and is refused.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(u);
    }
    if (value.is_number_integer()) {
        const auto i = value.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(i);
    }
    // 2.0 gives 2. 2.5, NaN and infinities are refused, as is any value outside int's range.
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

RemoteCommandFields Refuse(const char* why, int status = 400) { return {std::nullopt, status, why}; }

}  // namespace

RemoteCommandFields ReadRemoteCommandFields(std::string_view verb, const Json& object) {
    RemoteCommand command;
    if (verb == "runorder/take") {
        command.Verb = RemoteVerb::RunOrderTake;
        // An absent "entry" leaves Number empty; the command is still valid.
        if (object.contains("entry")) {
            command.Number = IntegerField(object["entry"]);
            if (!command.Number) return Refuse("\"entry\" must be an integer");
        }
    } else if (verb == "runorder/next") {
        command.Verb = RemoteVerb::RunOrderNext;
    } else if (verb == "preset/take") {
        const bool byNumber = object.contains("preset");
        const bool byName = object.contains("name");
        // Both fields, or neither, is refused.
        if (byNumber == byName) return Refuse("give either \"preset\" or \"name\"");
        if (byNumber) {
            command.Verb = RemoteVerb::PresetTake;
            command.Number = IntegerField(object["preset"]);
            if (!command.Number) return Refuse("\"preset\" must be an integer");
        } else {
            // A non-string "name", such as a number, is refused.
            if (!object["name"].is_string()) return Refuse("\"name\" must be a string");
            command.Verb = RemoteVerb::PresetTakeNamed;
            command.Name = object["name"].get<std::string>();
        }
    } else if (verb == "abort") {
        command.Verb = RemoteVerb::Abort;
    } else {
        return Refuse("no such command", 404);
    }
    // Status 0 goes with a command; it is only read on a refusal.
    return {std::move(command), 0, {}};
}

}  // namespace lecterna

/*
 * Builds the JSON of the show's state: each stand, run order entry and preset becomes an object in
 * its own array, and the arrays go into one compact document. StateMessage wraps a document
 * already built in the state envelope as plain text, without parsing it again.
 */
#include "remote/StateDocument.h"

#include <nlohmann/json.hpp>

namespace lecterna {

std::string StateToJson(const ShowState& state) {
    using Json = nlohmann::json;
    Json stands = Json::array();
    for (const StandView& s : state.Stands)
        stands.push_back({{"stand", s.Stand}, {"actual", s.Actual}, {"target", s.Target}, {"online", s.Online}});
    Json entries = Json::array();
    for (const RunOrderEntryView& e : state.Entries)
        entries.push_back({{"entry", e.Entry}, {"preset", e.Preset}, {"name", e.Name}});
    Json presets = Json::array();
    for (const PresetView& p : state.Presets) presets.push_back({{"preset", p.Preset}, {"name", p.Name}});
    // nlohmann's default object keeps its keys sorted, so the dump lists online, presets,
    // runOrder, speaker, stands, whatever order they are written in here.
    const Json document = {{"speaker", state.Speaker},
                           {"online", state.Online},
                           {"stands", std::move(stands)},
                           {"runOrder", {{"current", state.CurrentEntry}, {"entries", std::move(entries)}}},
                           {"presets", std::move(presets)}};
    // A name read in a legacy code page and not converted must not stop the document.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The envelope is joined as text, with its keys in the same sorted order a dump would give.
std::string StateMessage(const std::string& stateJson) { return "{\"payload\":" + stateJson + ",\"tag\":\"state\"}"; }

}  // namespace lecterna

// Requests into the command slot, the one take, and the state a remote shows.
#include "command/ShowCommands.h"

#include "link/TeleprompterLink.h"
#include "presets/PresetNames.h"
#include "runorder/RunOrderEntry.h"
#include "shell/MessageNumbers.h"
#include "shell/MessageTable.h"
#include "text/TextCodec.h"

#include <utility>

namespace lecterna {
namespace {

bool HasName(const TPreset& preset) { return !preset.ID.empty() && preset.ID != kEmptyPresetId; }

RequestOutcome Placed(bool accepted) { return accepted ? RequestOutcome::Accepted : RequestOutcome::Refused; }

}  // namespace

const char* RequestOutcomeText(RequestOutcome outcome) {
    switch (outcome) {
    case RequestOutcome::Accepted:
        return "accepted";
    case RequestOutcome::NoSuchEntry:
        return "no such entry";
    case RequestOutcome::NoSuchPreset:
        return "no such preset";
    case RequestOutcome::Refused:
        break;
    }
    return "refused";
}

ShowCommands::ShowCommands(ShowCommandsLinks links)
    : FCycle(links.Cycle),
      FRunOrder(links.RunOrder),
      FDatabase(links.Database),
      FPresets(links.Presets),
      FMessages(links.Messages),
      FUpperCase(std::move(links.UpperCase)),
      FDisplay(links.Display) {}

void ShowCommands::SetSelectionMirrors(std::function<void(int)> runOrder, std::function<void(int)> database) {
    FMirrorRunOrder = std::move(runOrder);
    FMirrorDatabase = std::move(database);
}

// ---- requests -----------------------------------------------------------------------------

RequestOutcome ShowCommands::TakeRunOrderEntry(std::optional<int> entry, CommandSource source) {
    if (entry ? *entry < 1 || *entry > RunOrderEntryCount(FRunOrder) : !RunOrderTakeAllowed(FRunOrder))
        return RequestOutcome::NoSuchEntry;
    // The slot decides first (and logs a refusal); the entry becomes current only for a take
    // that will run, which reads it when the step comes.
    if (!FCycle.RequestCommand(StandCommand::RunOrderTake, source)) return RequestOutcome::Refused;
    if (entry && FRunOrder.RunOrderPosition != *entry) {
        FRunOrder.RunOrderPosition = *entry;
        FRunOrder.Selection = RunOrderSelection{0, *entry, *entry};
        if (FMirrorRunOrder) FMirrorRunOrder(*entry);
    }
    return RequestOutcome::Accepted;
}

RequestOutcome ShowCommands::TakeNextEntry(CommandSource source) {
    const int next = RunOrderDesignatesEntry(FRunOrder) ? FRunOrder.RunOrderPosition + 1 : 1;
    return TakeRunOrderEntry(next, source);
}

RequestOutcome ShowCommands::TakeSelectedPreset(CommandSource source) {
    return Placed(FCycle.RequestCommand(StandCommand::DatabaseTake, source));
}

RequestOutcome ShowCommands::TakePreset(int preset, CommandSource source) {
    if (!IsPresetRow(preset)) return RequestOutcome::NoSuchPreset;
    // A take made here tells the teleprompter; one the teleprompter asked for needs no answer.
    const StandCommand command =
        source == CommandSource::Teleprompter ? StandCommand::DatabaseTakeFromLink : StandCommand::DatabaseTake;
    if (!FCycle.RequestCommand(command, source)) return RequestOutcome::Refused;
    FDatabase.DatabaseRow = preset;
    if (FMirrorDatabase) FMirrorDatabase(preset);
    return RequestOutcome::Accepted;
}

RequestOutcome ShowCommands::TakePresetNamed(std::string_view name, CommandSource source) {
    const int index = FindPresetByName(Utf8ToUtf16(name));
    if (index < 0) return RequestOutcome::NoSuchPreset;
    return TakePreset(index + 1, source);
}

RequestOutcome ShowCommands::Abort(CommandSource source) { return Placed(FCycle.RequestAbort(source)); }

RequestOutcome ShowCommands::Home(CommandSource source) { return Placed(FCycle.RequestHome(source)); }

int ShowCommands::FindPresetByName(std::u16string_view name) const {
    return lecterna::FindPresetByName(FPresets, name, FUpperCase);
}

// ---- the take, inside a poll step ---------------------------------------------------------

void ShowCommands::ExecuteDatabaseTake(bool local) {
    const int row = FDatabase.DatabaseRow;
    if (!IsPresetRow(row)) return;
    const TPreset& preset = FPresets[static_cast<std::size_t>(row - 1)];
    Take(preset, Utf16ToUtf8(preset.ID), false, local);
}

// Takes the entry current now, not the one current at the request; RunOrderPosition is never
// advanced: the operator selects the next row.
void ShowCommands::ExecuteRunOrderTake() {
    const std::optional<int> presetIndex = RunOrderTakePresetIndex(FRunOrder);
    if (!presetIndex) return;
    const TPreset& preset = FPresets[static_cast<std::size_t>(*presetIndex)];
    // Every run order take tells the teleprompter; whether the link is open is its own affair.
    Take(preset, std::to_string(FRunOrder.RunOrderPosition) + " : " + Utf16ToUtf8(preset.ID), true, true);
}

void ShowCommands::Take(const TPreset& preset, const std::string& speaker, bool showAsActual, bool tellTeleprompter) {
    // Only the stands in use move; the others keep their targets. A run order take also shows
    // each height in the stand's Data panel at once.
    FCycle.MoveStandsTo(preset.Heights, {.AllStands = false, .Send = true, .ShowAsActual = showAsActual});
    FCycle.SetCurrentSpeaker(speaker);
    if (tellTeleprompter && FTeleprompter != nullptr) {
        FTeleprompter->DdeSend(FMessages[msg::kSpeakerTaken] + " " + Utf16ToUtf8(preset.ID));
    }
}

// ---- state --------------------------------------------------------------------------------

ShowState ShowCommands::Snapshot() const {
    ShowState state;
    state.Speaker = FDisplay.Speaker();
    state.Online = FCycle.CommsOpen();
    const StandTable& stands = FCycle.Stands();
    for (int n = 0; n < FCycle.StandsDisplayed(); ++n) {
        const TStandRecord& stand = stands[static_cast<std::size_t>(n)];
        state.Stands.push_back({n + 1, stand.ActualHeight, stand.TargetHeight, stand.Online});
    }
    state.CurrentEntry = RunOrderDesignatesEntry(FRunOrder) ? FRunOrder.RunOrderPosition : 0;
    for (int i = 0; i < RunOrderEntryCount(FRunOrder); ++i) {
        const std::string& entry = FRunOrder.RunOrderList[static_cast<std::size_t>(i)];
        const std::optional<int> preset = RunOrderPresetIndex(entry);
        state.Entries.push_back(
            {i + 1, preset ? *preset + 1 : 0, Utf16ToUtf8(RunOrderEntryIdentifier(entry, FPresets))});
    }
    for (int i = 0; i < kPresetCount; ++i) {
        const TPreset& preset = FPresets[static_cast<std::size_t>(i)];
        if (HasName(preset)) state.Presets.push_back({i + 1, Utf16ToUtf8(preset.ID)});
    }
    return state;
}

}  // namespace lecterna

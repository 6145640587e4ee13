// The one home of every request that moves the stands or names the speaker, whoever makes
// it: the windows' buttons, the teleprompter link and the remote control. A request is put
// into the poll cycle's command slot under the slot's rules (an Abort waits for nobody but
// the operator); the take itself runs later, inside a poll step, through one function. The
// state a remote shows is read here too.
// Runs on the user-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/DisplayTap.h"
#include "command/ShowState.h"
#include "presets/DatabaseState.h"
#include "presets/Preset.h"
#include "presets/PresetNames.h"
#include "runorder/RunOrder.h"
#include "stands/PollCycle.h"
#include "stands/StandTakes.h"

namespace lecterna {

class MessageTable;
class TeleprompterLink;

// What became of a request.
enum class RequestOutcome {
    Accepted,      // waiting in the slot for the next poll step
    NoSuchEntry,   // the run order has no such entry
    NoSuchPreset,  // no preset by that number or name
    Refused,       // the slot's rules said no (an Abort is waiting, or the port is closed)
};

// "accepted", "no such entry", ... as the logs and the operator's window show an outcome.
const char* RequestOutcomeText(RequestOutcome outcome);

struct ShowCommandsLinks {
    PollCycle& Cycle;
    RunOrderState& RunOrder;
    DatabaseState& Database;
    const PresetTable& Presets;
    const MessageTable& Messages;
    const DisplayTap& Display;  // the speaker panel's text
    // How a name poked by the teleprompter is compared: one character at a time,
    // upper-cased by the user's locale.
    UpperCaseFunction UpperCase;
};

class ShowCommands final : public StandTakes {
public:
    explicit ShowCommands(ShowCommandsLinks links);

    // The teleprompter to tell of a take; none while the link is not set up.
    void SetTeleprompter(TeleprompterLink* link) { FTeleprompter = link; }
    // Where the windows hear of a selection made here, so that they show it: the run order's
    // current grid row and the database's selected grid row.
    void SetSelectionMirrors(std::function<void(int runOrderRow)> runOrder,
                             std::function<void(int databaseRow)> database);

    // ---- requests ---------------------------------------------------------------------
    // Run order entry `entry` (from 1) becomes current and is taken; without an entry, the
    // current one is. As the run order window's Take.
    RequestOutcome TakeRunOrderEntry(std::optional<int> entry, CommandSource source);
    // The entry after the current one (the first when none is current): Down, then Take.
    RequestOutcome TakeNextEntry(CommandSource source);
    // The database window's Take: the row selected there is taken when the step runs.
    RequestOutcome TakeSelectedPreset(CommandSource source);
    // Preset `preset` (1..500, as the database grid numbers it) is selected and taken.
    RequestOutcome TakePreset(int preset, CommandSource source);
    // The first preset whose name equals `name` without regard to case, as a teleprompter
    // poke matches it; `name` is UTF-8.
    RequestOutcome TakePresetNamed(std::string_view name, CommandSource source);
    RequestOutcome Abort(CommandSource source);
    RequestOutcome Home(CommandSource source);

    // Index (0..499) of the first preset named `name` without regard to case; -1 if none.
    int FindPresetByName(std::u16string_view name) const;

    // ---- state ------------------------------------------------------------------------
    ShowState Snapshot() const;

    // StandTakes: the takes the poll step runs for the slot's commands 6, 7 and 8.
    void ExecuteDatabaseTake(bool local) override;
    void ExecuteRunOrderTake() override;

private:
    // The one take: every stand in use to the preset's heights, the speaker panel, and the
    // teleprompter when asked.
    void Take(const TPreset& preset, const std::string& speaker, bool showAsActual, bool tellTeleprompter);

    PollCycle& FCycle;
    RunOrderState& FRunOrder;
    DatabaseState& FDatabase;
    const PresetTable& FPresets;
    const MessageTable& FMessages;
    UpperCaseFunction FUpperCase;
    TeleprompterLink* FTeleprompter = nullptr;
    std::function<void(int)> FMirrorRunOrder;
    std::function<void(int)> FMirrorDatabase;
    const DisplayTap& FDisplay;
};

}  // namespace lecterna

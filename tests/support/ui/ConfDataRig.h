// The database window over a real poll cycle whose links record what they are asked:
// a port keeping its frames, a display logging targets, Level texts and the speaker, a
// teleprompter keeping its pokes, and an operator prompt that answers from a script. The
// cycle's database take is the command surface's, over the rig's selection, as the program
// wires it.
#pragma once

#include <QTableView>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "CycleFakes.h"
#include "ManualDragClock.h"
#include "command/ShowCommands.h"
#include "databasewindow/ConfData.h"
#include "link/TeleprompterLink.h"
#include "shell/MessageTable.h"
#include "shell/Settings.h"
#include "stands/PollCycle.h"

namespace lecterna::test {

inline MessageTable DatabaseMessages() {
    MessageTable messages;
    messages.Set(2, "Store preset");
    messages.Set(3, "Delete preset");
    messages.Set(4, "Delete all presets");
    messages.Set(7, "Load the preset into the targets");
    messages.Set(8, "Take the preset");
    messages.Set(9, "Retrieve a database");
    messages.Set(10, "Store the heights");
    messages.Set(11, "Print the database");
    messages.Set(17, "Speaker");
    messages.Set(18, "Save the database");
    messages.Set(25, "Clear the database");
    return messages;
}

// Presets 0..4 hold named speakers; the rest are empty.
inline PresetTable DemoPresets() {
    PresetTable presets;
    const char16_t* names[] = {u"Anna Berg", u"Carl Dahl", u"Eva Fors", u"Gus Holm", u"Ida Jung"};
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < kPresetHeightCount; ++k) presets[i].Heights[k] = static_cast<std::uint8_t>(10 * i + k + 1);
        presets[i].ID = names[i];
    }
    return presets;
}

struct ConfDataRig {
    explicit ConfDataRig(Settings settings = Settings{}) : Values(std::move(settings)) {
        if (Values.DatabaseFileName.empty()) Values.DatabaseFileName = "/srv/lecterna/DBase0.db";
        Cycle.StartComms(false);
        Takes.DatabaseTake = [this](bool local) { Commands.ExecuteDatabaseTake(local); };
        Commands.SetTeleprompter(&Prompter);
        Screen =
            std::make_unique<TConfDataScreen>(ConfDataLinks{Values, Presets, Database, Cycle, Commands, Display,
                                                            Messages, "/srv/lecterna/Database", Dialogs, &DragTime});
        Commands.SetSelectionMirrors(nullptr, [this](int) { Screen->ShowDatabaseSelection(); });
        Log.clear();
    }

    QTableView* Grid() const { return Screen->findChild<QTableView*>(QStringLiteral("DatabaseGrid")); }
    // What a teleprompter poke naming preset index n does, as the program wires it.
    void SelectFromLink(int n) { Commands.TakePreset(n + 1, CommandSource::Teleprompter); }

    CallLog Log;
    RecordingLink Port{Log};
    ManualTimer Timer{Log};
    RecordingDisplay Display{Log};
    RecordingTakes Takes{Log};
    ScriptedPump Pump{Log};
    Settings Values;
    PresetTable Presets = DemoPresets();
    DatabaseState Database;
    MessageTable Messages = DatabaseMessages();
    ScriptedPrompt Dialogs;  // the window's message boxes and file dialogs, and the cycle's
    RecordingTeleprompter Prompter;
    ManualDragClock DragTime;  // drag-start limits pass only when a test advances it
    PollCycle Cycle{PollCycleLinks{Port, Timer, Display, Takes, Dialogs, Pump, [] { return std::string("Port"); }}};
    RunOrderState RunOrder;
    DisplayTap Tap;
    ShowCommands Commands{{Cycle, RunOrder, Database, Presets, Messages, Tap, nullptr}};
    std::unique_ptr<TConfDataScreen> Screen;
};

}  // namespace lecterna::test

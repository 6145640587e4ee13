// The setup dialog's OK over the poll cycle and the settings values.
#include "setup/SetupApply.h"

#include "setup/SetupRules.h"
#include "shell/OperatorPrompt.h"
#include "shell/Settings.h"
#include "stands/EventPump.h"
#include "stands/PollCycle.h"

namespace lecterna {

bool ApplySetupChoices(const SetupChoices& choices, int savedComPortNumber, const SetupApplyLinks& links) {
    links.Values.HandControlSerial = choices.SerialHandControl;

    const int port = ReadComPortField(choices.ComPortText);
    const bool accepted = ComPortNumberInRange(port);
    if (accepted) {
        // Stopped and started even when the number is unchanged: that is how the operator
        // revives a port whose line was lost.
        links.Cycle.StopComms();
        links.Events.ProcessWaitingEvents();
        links.Cycle.SetComPortNumber(port);
        links.Values.ComPortNumber = port;
        links.Cycle.StartComms(true);
    } else {
        if (links.ShowComPortField) links.ShowComPortField(std::to_string(savedComPortNumber));
        links.Prompt.ShowError(kComPortOutOfRange);
    }

    links.Cycle.SetStandsDisplayed(ReadStandCountField(choices.StandCountText));
    if (links.ShowStandsDisplayed) links.ShowStandsDisplayed();
    links.Values.StandsDisplayed = links.Cycle.StandsDisplayed();
    links.Values.DatabaseFromTarget = choices.DatabaseFromTarget;
    // The link itself is left as it is: the switch counts from the next time it is used.
    links.Values.CuewiseLinkEnabled = choices.CuewiseLinkEnabled;
    return accepted;
}

}  // namespace lecterna

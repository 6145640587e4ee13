// What the setup dialog's OK does with the operator's choices: the hand-control mode, the
// port restarted on its new number (or refused when out of range), the stand count, Store's
// source and the link switch. Changes only the values in memory; the settings file is
// written at close.
#pragma once

#include <functional>
#include <string>

namespace lecterna {

class EventPump;
class OperatorPrompt;
class PollCycle;
struct Settings;

// The state of the dialog's controls when OK is pressed.
struct SetupChoices {
    bool SerialHandControl = true;
    std::string ComPortText;     // as the masked field holds it, blanks included
    std::string StandCountText;  // likewise
    bool DatabaseFromTarget = false;
    bool CuewiseLinkEnabled = false;
};

struct SetupApplyLinks {
    PollCycle& Cycle;
    EventPump& Events;
    OperatorPrompt& Prompt;                     // the out-of-range box; the port's own error comes from the cycle
    Settings& Values;                           // HandControlSerial, DatabaseFromTarget, CuewiseLinkEnabled
    std::function<void()> ShowStandsDisplayed;  // the main window's SetStandsDisplayed
    std::function<void(const std::string&)> ShowComPortField;  // puts a number back into the field
};

// Applies the choices in the dialog's order. Returns true when the port number was accepted
// (the port has been restarted and the dialog closes), false when it was out of range: the
// field then shows savedComPortNumber again, the operator has been told, and the port is
// untouched. The stand count and the switches are applied in both cases.
bool ApplySetupChoices(const SetupChoices& choices, int savedComPortNumber, const SetupApplyLinks& links);

}  // namespace lecterna

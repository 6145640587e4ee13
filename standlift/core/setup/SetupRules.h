// The setup dialog's rules without a window: how its two masked fields read, which port
// numbers it accepts, how an adapter's port name fills the port field, and the dialog's
// sizes and control places. The dialog copies these onto its widgets.
#pragma once

#include <optional>
#include <string>

#include "rules/StandLayout.h"

namespace lecterna {

inline constexpr char kComPortOutOfRange[] = "Com Port Number Out Of Range";

inline constexpr int kFirstComPort = 1;
inline constexpr int kLastComPort = 255;

// The port field's text: blanks (U+0020) around it removed, read as a decimal number; an
// empty or non-numeric text counts as 1. The result may lie outside 1..255.
int ReadComPortField(std::string text);
bool ComPortNumberInRange(int number);

// The stand-count field's text: a decimal number, 8 when blank or not a number, limited to
// 1..8 as the setting is when it is loaded.
int ReadStandCountField(std::string text);

// What an adapter's port name puts into the port field: upper-cased, and when it begins
// with "COM" the rest of it; nothing when it does not begin with "COM".
std::optional<std::string> PortFieldFromPortName(std::string portName);

struct PixelSize {
    int Width = 0;
    int Height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

inline constexpr PixelSize kSetupClientSize{252, 211};

// The outer size the dialog takes on systems with wider window frames (version codes 7 to
// 14); nothing where the client size stands.
std::optional<PixelSize> SetupOuterSize(int windowsVersionCode);

// Places of the dialog's controls in its client area; the radio buttons are placed inside
// their group boxes.
struct SetupControls {
    PixelRect HcBox;
    PixelRect SerialHandControlBtn;
    PixelRect UsbHandControlBtn;
    PixelRect ComPortNumberLabel;
    PixelRect ComPortNumberData;
    PixelRect StandCountLabel;
    PixelRect StandCountData;
    PixelRect DbBox;
    PixelRect DatabaseFromTargetBox;
    PixelRect DatabaseFromPresetBox;
    PixelRect CuewiseLinkEnabledCheckBox;
    PixelRect OkBtn;
    PixelRect CancelBtn;
};

SetupControls SetupControlPlaces();

}  // namespace lecterna

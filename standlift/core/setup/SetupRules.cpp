// Field reading, the accepted port range, port-name conversion and the dialog's layout.
#include "setup/SetupRules.h"

#include <cctype>
#include <charconv>

#include "shell/TextUtil.h"
#include "stands/StandTable.h"

namespace lecterna {

namespace {

// A whole decimal number (an optional sign, then digits, nothing else), or nothing.
std::optional<int> ReadDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+') ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

}  // namespace

int ReadComPortField(std::string text) {
    RemoveLeadingSpaces(text);
    RemoveTrailingSpaces(text);
    return ReadDecimal(text).value_or(1);
}

bool ComPortNumberInRange(int number) { return number >= kFirstComPort && number <= kLastComPort; }

int ReadStandCountField(std::string text) {
    RemoveLeadingSpaces(text);
    RemoveTrailingSpaces(text);
    const int count = ReadDecimal(text).value_or(kStandCount);
    return count < 1 ? 1 : (count > kStandCount ? kStandCount : count);
}

std::optional<std::string> PortFieldFromPortName(std::string portName) {
    for (char& c : portName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (portName.compare(0, 3, "COM") != 0) return std::nullopt;
    return portName.substr(3);
}

std::optional<PixelSize> SetupOuterSize(int windowsVersionCode) {
    if (windowsVersionCode >= 7 && windowsVersionCode <= 14) return PixelSize{270, 228};
    return std::nullopt;
}

SetupControls SetupControlPlaces() {
    // Top to bottom in 252 × 211: hand control, the two number fields, Store's source, the
    // link switch, then OK and Cancel at the bottom right.
    SetupControls c;
    c.HcBox = {8, 4, 236, 58};
    c.SerialHandControlBtn = {12, 18, 216, 18};
    c.UsbHandControlBtn = {12, 37, 216, 18};
    c.ComPortNumberLabel = {12, 69, 170, 21};
    c.ComPortNumberData = {196, 68, 48, 22};
    c.StandCountLabel = {12, 95, 170, 21};
    c.StandCountData = {196, 94, 48, 22};
    c.DbBox = {8, 120, 236, 42};
    c.DatabaseFromTargetBox = {12, 18, 108, 18};
    c.DatabaseFromPresetBox = {122, 18, 108, 18};
    c.CuewiseLinkEnabledCheckBox = {12, 164, 232, 18};
    c.OkBtn = {100, 184, 68, 24};
    c.CancelBtn = {176, 184, 68, 24};
    return c;
}

}  // namespace lecterna

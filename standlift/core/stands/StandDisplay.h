// What the poll cycle asks of the stand display. The cycle updates the stand table
// (heights, Online, Level and Data texts) first and then tells the display which
// stands to redraw; the display only draws from the table.
#pragma once

#include <string>

namespace lecterna {

class StandDisplay {
public:
    virtual ~StandDisplay() = default;

    // Stand n's target changed: redraw its glass and Level panel from the table.
    virtual void ShowTarget(int n) = 0;
    // Stand n's Level text alone changed (a preset loaded into the target fields): redraw
    // that panel, leaving the glass where it is. A display without Level panels ignores it.
    virtual void ShowLevelText(int /*n*/) {}
    // Columns, position markers (and Data panels) of the displayed stands changed.
    virtual void ShowActualHeights() = 0;
    // Stand n switched between the answering and not-answering looks (see Online). Going
    // off line also drops its column to the base and its Data panel to "0": redraw them.
    virtual void ShowOnlineState(int n) = 0;
    // Home's display step: every displayed glass on its base, Level panels "0".
    virtual void ShowTargetsReset() = 0;
    virtual void SetCurrentSpeaker(const std::string& text) = 0;
    // Hidden diagnostic panels Panel1..Panel3 (sent frame, received text, "=" text).
    virtual void ShowDiagnostic(int panel, const std::string& text) = 0;
};

}  // namespace lecterna

/*
 * Passes each display call on to the main window when one is set, so the tap works without a
 * window too. After the calls whose result a remote shows, it calls the change listener; the Level
 * text and the diagnostics pass through without it.
 */
#include "command/DisplayTap.h"

namespace lecterna {

void DisplayTap::ShowTarget(int n) {
    if (FTarget) FTarget->ShowTarget(n);
    Changed();
}

// A Level text alone is no target yet: the remote shows targets, not panels.
void DisplayTap::ShowLevelText(int n) {
    if (FTarget) FTarget->ShowLevelText(n);
}

void DisplayTap::ShowActualHeights() {
    if (FTarget) FTarget->ShowActualHeights();
    Changed();
}

void DisplayTap::ShowOnlineState(int n) {
    if (FTarget) FTarget->ShowOnlineState(n);
    Changed();
}

void DisplayTap::ShowTargetsReset() {
    if (FTarget) FTarget->ShowTargetsReset();
    Changed();
}

void DisplayTap::SetCurrentSpeaker(const std::string& text) {
    FSpeaker = text;
    if (FTarget) FTarget->SetCurrentSpeaker(text);
    Changed();
}

void DisplayTap::ShowDiagnostic(int panel, const std::string& text) {
    if (FTarget) FTarget->ShowDiagnostic(panel, text);
}

}  // namespace lecterna

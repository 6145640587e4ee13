// The stand display the poll cycle draws on, passed through to the main window, with the
// remote listening in: it keeps the speaker panel's text and says when anything a remote
// shows has changed.
#pragma once

#include <functional>
#include <string>

#include "stands/StandDisplay.h"

namespace lecterna {

class DisplayTap final : public StandDisplay {
public:
    DisplayTap() = default;
    explicit DisplayTap(StandDisplay& target) : FTarget(&target) {}

    void SetTarget(StandDisplay* target) { FTarget = target; }
    void SetChangeListener(std::function<void()> listener) { FChanged = std::move(listener); }
    const std::string& Speaker() const { return FSpeaker; }

    void ShowTarget(int n) override;
    void ShowLevelText(int n) override;
    void ShowActualHeights() override;
    void ShowOnlineState(int n) override;
    void ShowTargetsReset() override;
    void SetCurrentSpeaker(const std::string& text) override;
    void ShowDiagnostic(int panel, const std::string& text) override;

private:
    void Changed() const {
        if (FChanged) FChanged();
    }

    StandDisplay* FTarget = nullptr;
    std::function<void()> FChanged;
    std::string FSpeaker;
};

}  // namespace lecterna

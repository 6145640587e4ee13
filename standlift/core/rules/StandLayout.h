// Pixel rules of the main window: where each stand figure's controls sit, how heights turn
// into pixels, where the right-hand controls go for the number of stands shown, and the
// glass drag. Plain numbers only; the window copies these rectangles onto its widgets.
#pragma once

#include <array>
#include <optional>

#include "stands/StandTable.h"

namespace lecterna {

struct PixelRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

inline constexpr int kPixelsPerHeightUnit = 2;
inline constexpr int kStandPitch = 48;  // distance between neighbouring figures
inline constexpr int kDesignClientWidth = 605;
inline constexpr int kClientHeight = 373;

// The eight controls of one stand figure.
struct StandFigure {
    PixelRect Glass;     // target marker
    PixelRect Position;  // actual-position marker on top of the column
    PixelRect Column;
    PixelRect Base;
    PixelRect Data;
    PixelRect Level;
    PixelRect NudgeUpBtn;
    PixelRect NudgeDownBtn;
};

// The controls right of the figures.
struct MainControls {
    PixelRect ActualHeightLabel;
    PixelRect TargetHeightLabel;
    PixelRect CurrentSpeakerLabel;
    PixelRect CurrentSpeaker;
    PixelRect RunOrderBtn;
    PixelRect DatabaseBtn;
    PixelRect TakeBtn;
    PixelRect HomeBtn;
    PixelRect AbortBtn;
    PixelRect SetupBtn;
    PixelRect HelpBtn;
    PixelRect AboutBtn;
    PixelRect ExitBtn;
};

// Figure n as designed, before the start-up layout.
StandFigure DesignStandFigure(int n);
MainControls DesignMainControls();

// Start-up layout of one figure: a 6-pixel column centred on the base, 32-pixel glass and
// position marker over the column, the column reaching from the marker down to the base.
void LayOutStandFigure(StandFigure& figure);

// Glass top that shows a target height (its bottom edge at 2 pixels per unit above the base).
int GlassTopForHeight(const StandFigure& figure, int height);

// Column and position marker for an actual height.
void SetColumnHeight(StandFigure& figure, int actualHeight);

// One glass drag step to pointer y, given the y of the last handled event. Returns the
// height shown by the glass's new place, or nothing (glass unchanged) when the step would
// take it below height 0 or above height 99.
std::optional<int> DragGlass(StandFigure& figure, int y, int lastY);

// The whole window's geometry: eight figures and the right-hand controls.
class StandLayout {
public:
    // Design geometry with the start-up layout of all eight figures applied.
    StandLayout();

    const StandFigure& Figure(int n) const { return FFigures.at(n); }
    StandFigure& Figure(int n) { return FFigures.at(n); }
    const MainControls& Controls() const { return FControls; }
    int ClientWidth() const { return FClientWidth; }

    // Columns and position markers of stands 0 .. standsDisplayed-1 from ActualHeight.
    void SetStandHeights(const StandTable& table, int standsDisplayed);
    // Glass of stand n directly on top of its column.
    void PlaceGlassOnColumn(int n);
    // Glass of stand n at a target height.
    void SetTargetHeight(int n, int targetHeight);
    // Every displayed glass on its base (height 0).
    void ResetDisplayedTargets(int standsDisplayed);
    // Right-hand controls and client width for the number of stands shown.
    void ArrangeMainWindow(int standsDisplayed);

private:
    std::array<StandFigure, kStandCount> FFigures;
    MainControls FControls;
    int FClientWidth = kDesignClientWidth;
};

// Buttons and modifiers held at a press on a glass.
struct GlassPressState {
    bool LeftButton = false;
    bool OtherButton = false;  // right, middle or any further button
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

// The drag of a glass by the pointer. One drag at a time for all glasses; the glass that
// holds the pointer passes its own stand index with each move.
class GlassDrag {
public:
    enum class MoveResult {
        Idle,     // no drag active
        Ignored,  // the move after a handled move only records its position
        Refused,  // would leave 0 .. 99; the glass stays
        Moved,    // glass moved; the new height is in *height
    };

    // A press on a glass at y. Returns true when it starts a drag: exactly the left
    // button, no other button and no Shift, Ctrl or Alt.
    bool Press(const GlassPressState& state, int y);
    // A move over the glass of `figure` to y.
    MoveResult Move(StandFigure& figure, int y, int* height);
    // A release of any button over any glass. Returns true when a drag was active.
    bool Release();

    bool GlassDragActive() const { return FActive; }
    int GlassDragLastY() const { return FLastY; }
    bool GlassDragMoved() const { return FMoved; }

private:
    bool FActive = false;
    int FLastY = 0;
    bool FMoved = false;
};

}  // namespace lecterna

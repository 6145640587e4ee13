// Pixel rules of the main window's stand figures and of its right-hand controls.
#include "rules/StandLayout.h"

#include <initializer_list>

namespace lecterna {

namespace {

// Width the start-up layout gives every column; centring it on a 32-pixel base puts its left edge
// 13 pixels in, since (32 - 6) / 2 = 13.
constexpr int kColumnWidth = 6;
constexpr int kMarkerSize = 32;  // glass and position marker are squares of this size

// Distance from the left edge of stand 1's glass plus its width to the row labels.
constexpr int kLabelGap = 24;
constexpr int kCurrentSpeakerIndent = 8;
constexpr int kCurrentSpeakerLabelIndent = 32;
constexpr int kToggleIndent = 24;
constexpr int kCommandButtonGap = 20;
constexpr int kRightMargin = 8;

}  // namespace

// Figures differ only by a horizontal shift of kStandPitch per index: figure 2 has x = 96, so its
// glass starts at 104. The column, glass and position sizes here are replaced by
// LayOutStandFigure.
StandFigure DesignStandFigure(int n) {
    const int x = kStandPitch * n;
    StandFigure f;
    f.Glass = {8 + x, 104, 32, 32};
    f.Position = {8 + x, 144, 32, 32};
    f.Column = {16 + x, 184, 17, 41};
    f.Base = {8 + x, 232, 32, 25};
    f.Data = {8 + x, 268, 32, 21};
    f.Level = {8 + x, 300, 32, 21};
    f.NudgeUpBtn = {14 + x, 328, 20, 16};
    f.NudgeDownBtn = {14 + x, 348, 20, 16};
    return f;
}

MainControls DesignMainControls() {
    MainControls c;
    c.ActualHeightLabel = {392, 268, 96, 20};
    c.TargetHeightLabel = {392, 300, 97, 20};
    c.CurrentSpeakerLabel = {432, 8, 117, 20};
    c.CurrentSpeaker = {400, 32, 185, 28};
    c.RunOrderBtn = {416, 128, 90, 25};
    c.DatabaseBtn = {416, 160, 90, 25};
    c.TakeBtn = {526, 96, 60, 25};
    c.HomeBtn = {526, 128, 60, 25};
    c.AbortBtn = {526, 160, 60, 25};
    c.SetupBtn = {526, 240, 60, 25};
    c.HelpBtn = {526, 272, 60, 25};
    c.AboutBtn = {526, 304, 60, 25};
    c.ExitBtn = {526, 336, 60, 25};
    return c;
}

// Order matters: the column width is set before it is centred, and the glass is centred on the
// column's new left edge. For figure 0 the column goes to 8 + 13 = 21 and the glass to 21 - 13 =
// 8. The column then fills the gap from the position marker's bottom (144 + 32 = 176) to the base
// top 232, giving height 56 and top 176.
void LayOutStandFigure(StandFigure& f) {
    f.Column.Width = kColumnWidth;
    f.Column.Left = f.Base.Left + (f.Base.Width - f.Column.Width) / 2;
    f.Glass.Width = kMarkerSize;
    f.Position.Width = kMarkerSize;
    f.Glass.Height = kMarkerSize;
    f.Glass.Left = f.Column.Left - (f.Glass.Width - f.Column.Width) / 2;
    f.Position.Left = f.Glass.Left;
    f.Column.Height = f.Base.Top - f.Position.Top - f.Position.Height;
    f.Column.Top = f.Base.Top - f.Column.Height;
}

// Height 0 puts the glass's bottom on the base top. With base top 232 and glass height 32, height
// 10 gives 232 - 20 - 32 = 180.
int GlassTopForHeight(const StandFigure& f, int height) {
    return f.Base.Top - kPixelsPerHeightUnit * height - f.Glass.Height;
}

// The position marker keeps its height and sits on the column. Height 0 gives an empty column at
// the base top, and the marker top becomes the base top minus the marker height.
void SetColumnHeight(StandFigure& f, int actualHeight) {
    f.Column.Height = kPixelsPerHeightUnit * actualHeight;
    f.Column.Top = f.Base.Top - f.Column.Height;
    f.Position.Top = f.Column.Top - f.Position.Height;
}

// The pointer delta is scaled by kPixelsPerHeightUnit before it moves the glass. Example: glass
// top 180, base top 232, y - lastY = -3 gives newTop 174 and height (232 - 174 - 32) / 2 = 13.
std::optional<int> DragGlass(StandFigure& f, int y, int lastY) {
    const int newTop = f.Glass.Top + kPixelsPerHeightUnit * (y - lastY);
    // Past this check the numerator below is never negative, so the division cannot round a
    // negative value toward zero.
    if (newTop > f.Base.Top - f.Glass.Height) return std::nullopt;  // below height 0
    const int height = (f.Base.Top - newTop - f.Glass.Height) / kPixelsPerHeightUnit;
    if (height > kMaxHeight) return std::nullopt;
    f.Glass.Top = newTop;
    return height;
}

StandLayout::StandLayout() : FControls(DesignMainControls()) {
    for (int n = 0; n < kStandCount; ++n) {
        FFigures[n] = DesignStandFigure(n);
        LayOutStandFigure(FFigures[n]);
    }
}

void StandLayout::SetStandHeights(const StandTable& table, int standsDisplayed) {
    // The loop is bounded by both counts, so a standsDisplayed above kStandCount cannot index past
    // the array, and zero or a negative value changes nothing.
    for (int n = 0; n < standsDisplayed && n < kStandCount; ++n) SetColumnHeight(FFigures[n], table[n].ActualHeight);
}

void StandLayout::PlaceGlassOnColumn(int n) {
    // at() throws std::out_of_range for an n outside the figures rather than writing elsewhere.
    StandFigure& f = FFigures.at(n);
    f.Glass.Top = f.Column.Top - f.Glass.Height;
}

void StandLayout::SetTargetHeight(int n, int targetHeight) {
    StandFigure& f = FFigures.at(n);
    f.Glass.Top = GlassTopForHeight(f, targetHeight);
}

void StandLayout::ResetDisplayedTargets(int standsDisplayed) {
    for (int n = 0; n < standsDisplayed && n < kStandCount; ++n) SetTargetHeight(n, 0);
}

// Everything is placed relative to the right edge of the last displayed figure's glass. With the
// start-up layout and 8 stands: labels = 8 + 32 + 336 + 24 = 400, speaker 408, its label 440,
// toggles 424, commands 424 + 90 + 20 = 534, client width 534 + 60 + 8 = 602.
void StandLayout::ArrangeMainWindow(int standsDisplayed) {
    const PixelRect& glass = FFigures[0].Glass;
    const int labels = glass.Left + glass.Width + kStandPitch * (standsDisplayed - 1) + kLabelGap;
    MainControls& c = FControls;
    c.ActualHeightLabel.Left = labels;
    c.TargetHeightLabel.Left = labels;
    c.CurrentSpeaker.Left = labels + kCurrentSpeakerIndent;
    c.CurrentSpeakerLabel.Left = c.CurrentSpeaker.Left + kCurrentSpeakerLabelIndent;
    c.RunOrderBtn.Left = labels + kToggleIndent;
    c.DatabaseBtn.Left = c.RunOrderBtn.Left;
    const int commands = c.RunOrderBtn.Left + c.RunOrderBtn.Width + kCommandButtonGap;
    // All seven command buttons share one left edge; only their tops differ.
    for (PixelRect* button : {&c.TakeBtn, &c.HomeBtn, &c.AbortBtn, &c.SetupBtn, &c.HelpBtn, &c.AboutBtn, &c.ExitBtn})
        button->Left = commands;
    FClientWidth = c.TakeBtn.Left + c.TakeBtn.Width + kRightMargin;
}

bool GlassDrag::Press(const GlassPressState& s, int y) {
    // Any extra button or modifier refuses the press and leaves the previous drag state untouched.
    if (!s.LeftButton || s.OtherButton || s.Shift || s.Ctrl || s.Alt) return false;
    FLastY = y;
    FMoved = false;
    FActive = true;
    return true;
}

// After a Moved step, the next active move is Ignored, so the glass moves on at most every other
// event. FLastY is updated on every active move, so a Refused or Ignored step's delta is dropped,
// not carried over. height may be null and is written only on Moved.
GlassDrag::MoveResult GlassDrag::Move(StandFigure& figure, int y, int* height) {
    if (!FActive) return MoveResult::Idle;
    MoveResult result;
    if (FMoved) {
        FMoved = false;
        result = MoveResult::Ignored;
    } else if (const std::optional<int> h = DragGlass(figure, y, FLastY)) {
        if (height) *height = *h;
        FMoved = true;
        result = MoveResult::Moved;
    } else {
        result = MoveResult::Refused;
    }
    FLastY = y;
    return result;
}

bool GlassDrag::Release() {
    // Returns whether a drag was active and always ends any drag.
    const bool wasActive = FActive;
    FActive = false;
    return wasActive;
}

}  // namespace lecterna

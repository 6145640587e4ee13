// The about box's sizes for the density of the screen it opens on, and the centring of its
// OK button: pure arithmetic, so that both densities are tested without a screen.
#pragma once

namespace lecterna {

struct AboutBoxSizes {
    int FontPoints = 0;
    int LabelHeight = 0;         // each of the three title labels
    int ContactPanelHeight = 0;  // each of the four contact panels
    int OkPanelHeight = 0;
    int ImageHeight = 0;
    int OkButtonWidth = 0;
    int OkButtonHeight = 0;
    int Width = 0;  // of the client area, or of the whole box when WidthIncludesFrame
    bool WidthIncludesFrame = false;
    int TitlePanelHeight = 0;  // the three labels + 8
    int ClientHeight = 0;      // title, contacts, OK panel and picture + 1
};

// The large sizes for 120 pixels per inch and denser screens, the small ones below that.
AboutBoxSizes AboutBoxSizesFor(int pixelsPerInch);

struct PanelPlace {
    int Left = 0;
    int Top = 0;
};

// An item centred in a panel; divisions truncate towards zero.
PanelPlace CentreInPanel(int panelWidth, int panelHeight, int itemWidth, int itemHeight);

}  // namespace lecterna

// The about box's size rules. The small set sizes the whole box (frame included), the large
// set its client area: the frame of a dense screen is wider and the box stays balanced.
#include "about/AboutBoxLayout.h"

namespace lecterna {

AboutBoxSizes AboutBoxSizesFor(int pixelsPerInch) {
    AboutBoxSizes s;
    s.FontPoints = 12;
    s.ImageHeight = 227;
    s.OkButtonWidth = 70;
    // Exactly 120 dpi takes the large set; every other density, denser screens included,
    // the small one.
    if (pixelsPerInch == 120) {
        s.LabelHeight = 26;
        s.ContactPanelHeight = 26;
        s.OkPanelHeight = 50;
        s.OkButtonHeight = 34;
        s.Width = 618;
        s.WidthIncludesFrame = false;
    } else {
        s.LabelHeight = 19;
        s.ContactPanelHeight = 20;
        s.OkPanelHeight = 34;
        s.OkButtonHeight = 28;
        s.Width = 450;
        s.WidthIncludesFrame = true;
    }
    s.TitlePanelHeight = 3 * s.LabelHeight + 8;
    s.ClientHeight = s.TitlePanelHeight + 4 * s.ContactPanelHeight + s.OkPanelHeight + s.ImageHeight + 1;
    return s;
}

PanelPlace CentreInPanel(int panelWidth, int panelHeight, int itemWidth, int itemHeight) {
    return {(panelWidth - itemWidth) / 2, (panelHeight - itemHeight) / 2};
}

}  // namespace lecterna

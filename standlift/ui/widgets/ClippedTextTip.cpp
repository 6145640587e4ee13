// Clipped-text tooltips for labels and grid cells.
#include "widgets/ClippedTextTip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

namespace lecterna {

bool TextClipped(const QFont& font, const QString& text, int width) {
    // Measures one line's advance only; a text exactly as wide as `width`, say 80 pixels in 80,
    // counts as fitting and gets no tip.
    return QFontMetrics(font).horizontalAdvance(text) > width;
}

bool ShowTipWhenClipped(QHelpEvent& event, QWidget& widget, const QRect& area, const QString& text, int width,
                        const QFont& font) {
    if (!text.isEmpty() && TextClipped(font, text, width)) {
        QToolTip::showText(event.globalPos(), text, &widget, area);
    } else {
        QToolTip::hideText();
    }
    // True in both branches, so a filter that returns this consumes the tooltip event and no other
    // tooltip for the widget appears.
    return true;
}

// The label is the parent, so the filter is deleted together with the label.
ClippedTextTip::ClippedTextTip(QLabel& label) : QObject(&label) {}

void ClippedTextTip::Attach(QLabel& label) { label.installEventFilter(new ClippedTextTip(label)); }

bool ClippedTextTip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return false;
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label) return false;
    // The text's room is the contents width less the margin on both sides and the indent: 120
    // pixels with margin 2 and indent 0 leaves 116.
    return ShowTipWhenClipped(*static_cast<QHelpEvent*>(event), *label, label->contentsRect(), label->text(),
                              label->contentsRect().width() - 2 * label->margin() - label->indent(), label->font());
}

}  // namespace lecterna

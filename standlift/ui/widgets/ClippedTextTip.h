// The whole text as a tooltip wherever a name is shown clipped: a label's text that does
// not fit its panel, a grid cell's text that does not fit its cell. Texts that fit get none.
#pragma once

#include <QObject>
#include <QString>

class QFont;
class QHelpEvent;
class QLabel;
class QRect;
class QWidget;

namespace lecterna {

// True when `text` in `font`, on one line, is wider than `width` pixels.
bool TextClipped(const QFont& font, const QString& text, int width);

// For a tooltip event over `area` of `widget`: shows `text` when it is clipped to `width`
// pixels, otherwise hides any tip. Returns true (the event is handled either way).
bool ShowTipWhenClipped(QHelpEvent& event, QWidget& widget, const QRect& area, const QString& text, int width,
                        const QFont& font);

// Watches a label and answers its tooltip events with its text when it does not fit the
// label's contents. Owned by the label.
class ClippedTextTip final : public QObject {
    Q_OBJECT
public:
    static void Attach(QLabel& label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ClippedTextTip(QLabel& label);
};

}  // namespace lecterna

// The splash window: the product's picture, shown while Standlift starts and freed once the
// three permanent windows exist. It shows itself at once and keeps out of the way of any
// error box that start-up shows.
#pragma once

#include <QWidget>

class QLabel;

namespace lecterna {

class TSplashForm final : public QWidget {
    Q_OBJECT

public:
    // 400 x 267 pixels of the screen, whatever its density.
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 267;

    explicit TSplashForm(QWidget* parent = nullptr);
    ~TSplashForm() override;

    // Shows the window centred on the primary screen and returns once it has been painted,
    // or after a second when the window system never shows it (no display to wait for).
    void ShowAndPaint();

    // Paints seen so far; the program's start-up waits for the first.
    int PaintCount() const { return FPaintCount; }
    // A modal box (a missing file, a port that does not open) was shown during start-up,
    // and the splash stepped behind it.
    bool SteppedBehind() const { return FSteppedBehind; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StepBehind();

    QLabel* SplashImage = nullptr;
    int FPaintCount = 0;
    bool FSteppedBehind = false;
};

}  // namespace lecterna

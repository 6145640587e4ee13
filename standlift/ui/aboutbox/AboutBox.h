// The about box: version, build date and copyright above the product's picture, an OK
// button, and the maker's four support contacts. Each About press makes another; OK frees
// only its own box, and the boxes still open go with the window that owns them.
#pragma once

#include <QDialog>

#include <optional>

#include "about/AboutBoxLayout.h"
#include "about/ProgramVersion.h"

class QLabel;
class QPushButton;

namespace lecterna {

class TAboutBox final : public QDialog {
    Q_OBJECT

public:
    // The box fills and sizes itself for the screen's pixels per inch (or for
    // `pixelsPerInch`, when given), centres itself on that screen and shows itself, not modal.
    TAboutBox(const VersionStrings& version, QWidget* owner, std::optional<int> pixelsPerInch = std::nullopt);

    const AboutBoxSizes& Sizes() const { return FSizes; }

    // The support contacts, in panel order: UK telephone, US telephone, web site, e-mail.
    static const char* const kContactTexts[4];

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate(const VersionStrings& version, int pixelsPerInch);
    void ApplyWidth();
    void CentreOnScreen();
    void OKBtnClick();
    int ScreenPixelsPerInch() const;

    AboutBoxSizes FSizes;
    bool FWidthSettled = false;

    QWidget* TitlePanel = nullptr;
    QLabel* SoftwareVersionLabel = nullptr;
    QLabel* DateLabel = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* OkPanel = nullptr;
    QPushButton* OKBtn = nullptr;
    QLabel* PhonePanelUK = nullptr;
    QLabel* PhonePanelUS = nullptr;
    QLabel* WebPanel = nullptr;
    QLabel* EMailPanel = nullptr;
};

}  // namespace lecterna

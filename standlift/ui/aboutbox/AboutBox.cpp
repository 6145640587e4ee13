// The about box's controls at fixed places, sized by the rules of AboutBoxSizesFor. The
// small rule set counts the frame in the box's width, so the width is settled again once
// the window system has put its frame around the box.
#include "aboutbox/AboutBox.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "art/ProgramArt.h"

namespace lecterna {

const char* const TAboutBox::kContactTexts[4] = {
    "UK support: +44 (0)1632 960 418, weekdays 08:00 to 18:00",
    "US support: +1 202 555 0147, weekdays 8 am to 6 pm Eastern",
    "Web: www.quorvex.example/lecterna/support",
    "E-mail: lecterna.support@quorvex.example",
};

namespace {

const QColor kMaroon(128, 0, 0);

QLabel* MakeLine(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kMaroon);
    label->setPalette(palette);
    return label;
}

// The picture scaled to fit its place whole, centred: the place is smaller than the
// picture at the small density and wider at the large one.
class FittedPicture final : public QLabel {
public:
    using QLabel::QLabel;
    QPixmap Picture;

protected:
    void paintEvent(QPaintEvent*) override {
        if (Picture.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize fitted = Picture.size().scaled(size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                           Picture);
    }
};

}  // namespace

TAboutBox::TAboutBox(const VersionStrings& version, QWidget* owner, std::optional<int> pixelsPerInch)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Help About"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(false);
    FormCreate(version, pixelsPerInch.value_or(ScreenPixelsPerInch()));
    show();
}

int TAboutBox::ScreenPixelsPerInch() const {
    const QWidget* owner = parentWidget();
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

void TAboutBox::FormCreate(const VersionStrings& version, int pixelsPerInch) {
    FSizes = AboutBoxSizesFor(pixelsPerInch);
    QFont boxFont(QStringLiteral("Times New Roman"));
    boxFont.setBold(true);
    boxFont.setPointSize(FSizes.FontPoints);
    setFont(boxFont);
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);

    TitlePanel = new QWidget(this);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    SoftwareVersionLabel = MakeLine(TitlePanel, "SoftwareVersionLabel",
                                    QString::fromStdString("Software Version: " + version.FileVersion));
    DateLabel = MakeLine(TitlePanel, "DateLabel", QString::fromStdString("Date: " + version.InternalName));
    CopyrightLabel = MakeLine(TitlePanel, "CopyrightLabel", QString::fromStdString(version.LegalCopyright));

    auto* picture = new FittedPicture(this);
    picture->Picture = AboutPicture();
    Image1 = picture;
    Image1->setObjectName(QStringLiteral("Image1"));

    OkPanel = new QWidget(this);
    OkPanel->setObjectName(QStringLiteral("OkPanel"));
    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), OkPanel);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TAboutBox::OKBtnClick);

    PhonePanelUK = MakeLine(this, "PhonePanelUK", QLatin1String(kContactTexts[0]));
    PhonePanelUS = MakeLine(this, "PhonePanelUS", QLatin1String(kContactTexts[1]));
    WebPanel = MakeLine(this, "WebPanel", QLatin1String(kContactTexts[2]));
    EMailPanel = MakeLine(this, "EMailPanel", QLatin1String(kContactTexts[3]));
    for (QLabel* panel : {PhonePanelUK, PhonePanelUS, WebPanel, EMailPanel})
        panel->setTextInteractionFlags(Qt::TextSelectableByMouse);  // an operator may copy a number

    ApplyWidth();
    CentreOnScreen();
    OKBtn->setFocus();
}

// Places every control for the current client width; the heights never change.
void TAboutBox::ApplyWidth() {
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const int clientWidth = FSizes.WidthIncludesFrame ? FSizes.Width - frame.left() - frame.right() : FSizes.Width;
    setFixedSize(clientWidth, FSizes.ClientHeight);

    int top = 0;
    TitlePanel->setGeometry(0, top, clientWidth, FSizes.TitlePanelHeight);
    int labelTop = 4;  // the 8 pixels beyond the labels, half above and half below
    for (QLabel* label : {SoftwareVersionLabel, DateLabel, CopyrightLabel}) {
        label->setGeometry(0, labelTop, clientWidth, FSizes.LabelHeight);
        labelTop += FSizes.LabelHeight;
    }
    top += FSizes.TitlePanelHeight;
    Image1->setGeometry(0, top, clientWidth, FSizes.ImageHeight);
    top += FSizes.ImageHeight;
    OkPanel->setGeometry(0, top, clientWidth, FSizes.OkPanelHeight);
    OKBtn->resize(FSizes.OkButtonWidth, FSizes.OkButtonHeight);
    const PanelPlace place = CentreInPanel(clientWidth, FSizes.OkPanelHeight, OKBtn->width(), OKBtn->height());
    OKBtn->move(place.Left, place.Top);
    top += FSizes.OkPanelHeight;
    for (QLabel* panel : {PhonePanelUK, PhonePanelUS, WebPanel, EMailPanel}) {
        panel->setGeometry(0, top, clientWidth, FSizes.ContactPanelHeight);
        top += FSizes.ContactPanelHeight;
    }
}

void TAboutBox::CentreOnScreen() {
    const QWidget* owner = parentWidget();
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FWidthSettled = false;
}

void TAboutBox::paintEvent(QPaintEvent* event) {
    // By the first paint the window system has framed the box: a width that counts the
    // frame is settled now, once.
    if (!FWidthSettled) {
        FWidthSettled = true;
        const int before = width();
        ApplyWidth();
        if (width() != before) CentreOnScreen();
    }
    QDialog::paintEvent(event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // The box has no cancel button: Escape leaves it open, as the design has no close box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Frees this box once the click has been handled; other boxes stay.
void TAboutBox::OKBtnClick() { close(); }

}  // namespace lecterna

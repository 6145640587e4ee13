// The setup dialog's controls, FormCreate, the hand-control buttons and their lookup, OK,
// Cancel and FormDestroy.
#include "setupdialog/Setup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <exception>

#include "setup/SetupApply.h"
#include "setup/SetupRules.h"
#include "shell/MessageTable.h"
#include "shell/Settings.h"
#include "stands/PollCycle.h"
#include "stands/PollTimer.h"
#include "widgets/LogCategories.h"

Q_LOGGING_CATEGORY(lcSetup, "lecterna.setup")

namespace lecterna {

namespace {

// Setup's message-table entries.
constexpr int kComPortNumberCaption = 1;
constexpr int kStandCountCaption = 19;
constexpr int kSetupTitle = 29;
constexpr int kDbBoxCaption = 30;
constexpr int kFromTargetCaption = 31;
constexpr int kFromActualCaption = 32;
constexpr int kHcBoxCaption = 33;
constexpr int kSerialCaption = 34;
constexpr int kUsbCaption = 35;
constexpr int kCuewiseLinkCaption = 36;

// Up to three digits and one digit, blanks where nothing is typed.
const QString kComPortMask = QStringLiteral("000; ");
const QString kStandCountMask = QStringLiteral("0; ");

QRect ToRect(const PixelRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }

QString Caption(const MessageTable& messages, int number) { return QString::fromStdString(messages[number]); }

template <typename T>
T* Make(QWidget* parent, const char* name, const PixelRect& place) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(ToRect(place));
    return widget;
}

// Checks or clears a radio button alone: an exclusive button cannot be cleared directly.
void SetRadio(QRadioButton* button, bool checked) {
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(true);
}

}  // namespace

TSetupScreen::TSetupScreen(const SetupScreenLinks& links, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FLinks(links) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    CreateControls();
    FormCreate();
    CentreOnScreen();
    show();
    // The frame is known once the window is shown: size and centre again by it.
    ApplyOuterSize();
    CentreOnScreen();
}

TSetupScreen::~TSetupScreen() { FormDestroy(); }

TSetupScreen* TSetupScreen::SetupBtnClick(const SetupScreenLinks& links, QWidget& owner) {
    if (!links.SetupOpen) return new TSetupScreen(links, &owner);
    auto* open = owner.findChild<TSetupScreen*>(QString(), Qt::FindDirectChildrenOnly);
    if (open == nullptr) {
        qCWarning(lcSetup) << "the setup dialog counts as open but was not found";
        return nullptr;
    }
    // A dialog that is closing (hidden, about to be deleted) is left to go. One that the
    // window manager minimised (some keep their title-bar buttons whatever the dialog asks
    // for) comes back: a dialog the operator cannot reach would block Setup for good.
    if (open->isVisible() || open->isMinimized()) {
        open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->show();
        open->raise();
        open->activateWindow();
    }
    return open;
}

void TSetupScreen::CreateControls() {
    const SetupControls c = SetupControlPlaces();
    setFixedSize(kSetupClientSize.Width, kSetupClientSize.Height);

    HcBox = Make<QGroupBox>(this, "HcBox", c.HcBox);
    SerialHandControlBtn = Make<QRadioButton>(HcBox, "SerialHandControlBtn", c.SerialHandControlBtn);
    UsbHandControlBtn = Make<QRadioButton>(HcBox, "UsbHandControlBtn", c.UsbHandControlBtn);
    // A button's handler runs when it becomes the chosen one, by a click or by FormCreate.
    connect(SerialHandControlBtn, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) SerialHandControlBtnClick();
    });
    connect(UsbHandControlBtn, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) UsbHandControlBtnClick();
    });

    ComPortNumberLabel = Make<QLabel>(this, "ComPortNumberLabel", c.ComPortNumberLabel);
    ComPortNumberData = Make<QLineEdit>(this, "ComPortNumberData", c.ComPortNumberData);
    ComPortNumberData->setInputMask(kComPortMask);
    ComPortNumberLabel->setBuddy(ComPortNumberData);
    StandCountLabel = Make<QLabel>(this, "StandCountLabel", c.StandCountLabel);
    StandCountData = Make<QLineEdit>(this, "StandCountData", c.StandCountData);
    StandCountData->setInputMask(kStandCountMask);
    StandCountLabel->setBuddy(StandCountData);

    DbBox = Make<QGroupBox>(this, "DbBox", c.DbBox);
    DatabaseFromTargetBox = Make<QRadioButton>(DbBox, "DatabaseFromTargetBox", c.DatabaseFromTargetBox);
    DatabaseFromPresetBox = Make<QRadioButton>(DbBox, "DatabaseFromPresetBox", c.DatabaseFromPresetBox);

    CuewiseLinkEnabledCheckBox = Make<QCheckBox>(this, "CuewiseLinkEnabledCheckBox", c.CuewiseLinkEnabledCheckBox);

    OkBtn = Make<QPushButton>(this, "OkBtn", c.OkBtn);
    OkBtn->setText(QStringLiteral("OK"));
    CancelBtn = Make<QPushButton>(this, "CancelBtn", c.CancelBtn);
    CancelBtn->setText(QStringLiteral("Cancel"));
    // Enter is OK wherever the focus is; Escape comes to reject(), which is Cancel.
    OkBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &TSetupScreen::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TSetupScreen::CancelBtnClick);
}

void TSetupScreen::FormCreate() {
    const MessageTable& messages = FLinks.Messages;
    // The poll timer first: no tick may poll while the port is being chosen.
    FLinks.QueryTime.Stop();

    setWindowTitle(Caption(messages, kSetupTitle));
    ComPortNumberLabel->setText(Caption(messages, kComPortNumberCaption));
    StandCountLabel->setText(Caption(messages, kStandCountCaption));
    HcBox->setTitle(Caption(messages, kHcBoxCaption));
    SerialHandControlBtn->setText(Caption(messages, kSerialCaption));
    UsbHandControlBtn->setText(Caption(messages, kUsbCaption));

    SetRadio(SerialHandControlBtn, false);
    SetRadio(UsbHandControlBtn, false);
    // Runs the button's handler, and with it the adapter lookup, once.
    (FLinks.Values.HandControlSerial ? SerialHandControlBtn : UsbHandControlBtn)->setChecked(true);

    DbBox->setTitle(Caption(messages, kDbBoxCaption));
    DatabaseFromTargetBox->setText(Caption(messages, kFromTargetCaption));
    DatabaseFromPresetBox->setText(Caption(messages, kFromActualCaption));

    // The current number replaces one the lookup found: the adapter's number shows only
    // when the operator picks the USB button.
    FSavedComPortNumber = FLinks.Cycle.ComPortNumber();
    ComPortNumberData->setText(QString::number(FLinks.Cycle.ComPortNumber()));
    StandCountData->setText(QString::number(FLinks.Cycle.StandsDisplayed()));

    (FLinks.Values.DatabaseFromTarget ? DatabaseFromTargetBox : DatabaseFromPresetBox)->setChecked(true);

    CuewiseLinkEnabledCheckBox->setText(Caption(messages, kCuewiseLinkCaption));
    CuewiseLinkEnabledCheckBox->setChecked(FLinks.Values.CuewiseLinkEnabled);

    ApplyOuterSize();

    FLinks.SetupOpen = true;
}

void TSetupScreen::FormDestroy() {
    // The next poll tick comes a full interval after the dialog has gone.
    FLinks.QueryTime.Stop();
    FLinks.QueryTime.Start();
    FLinks.SetupOpen = false;
}

void TSetupScreen::ApplyOuterSize() {
    if (const std::optional<PixelSize> outer = SetupOuterSize(FLinks.WindowsVersionCode)) {
        const QSize frame = frameGeometry().size() - size();
        setFixedSize(outer->Width - frame.width(), outer->Height - frame.height());
    }
}

void TSetupScreen::CentreOnScreen() {
    QScreen* target = parentWidget() ? parentWidget()->screen() : screen();
    if (target == nullptr) target = QGuiApplication::primaryScreen();
    if (target == nullptr) return;
    const QRect area = target->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void TSetupScreen::SerialHandControlBtnClick() { FindHandControlPort(); }

void TSetupScreen::UsbHandControlBtnClick() { FindHandControlPort(); }

void TSetupScreen::FindHandControlPort() {
    HandControlLocation location;
    if (FLinks.LocateHandControl) location = FLinks.LocateHandControl(UsbHandControlBtn->isChecked());
    for (const std::string& note : location.Notes) qCWarning(lcSetup) << "hand control:" << note.c_str();

    if (!location.Found && UsbHandControlBtn->isChecked()) SetRadio(UsbHandControlBtn, false);
    UsbHandControlBtn->setEnabled(location.Found);

    if (UsbHandControlBtn->isChecked()) {
        if (!location.PortName) {
            qCWarning(lcSetup) << "hand control at" << location.Device.c_str() << "has no port name; field unchanged";
        } else if (const std::optional<std::string> field = PortFieldFromPortName(*location.PortName)) {
            ComPortNumberData->setText(QString::fromStdString(*field));
            if (location.LinkMade) qCInfo(lcSetup) << "hand control linked as" << location.PortName->c_str();
        } else {
            qCWarning(lcSetup) << "hand control port name" << location.PortName->c_str()
                               << "does not begin with COM; field unchanged";
        }
        // The number is not typed in USB mode.
        ComPortNumberLabel->setEnabled(false);
        ComPortNumberData->setEnabled(false);
    } else {
        const bool serial = SerialHandControlBtn->isChecked();
        ComPortNumberLabel->setEnabled(serial);
        ComPortNumberData->setEnabled(serial);
    }
}

void TSetupScreen::OkBtnClick() {
    if (FApplying) return;
    FApplying = true;
    const QPointer<TSetupScreen> self(this);
    const SetupChoices choices{SerialHandControlBtn->isChecked(), ComPortNumberData->displayText().toStdString(),
                               StandCountData->displayText().toStdString(), DatabaseFromTargetBox->isChecked(),
                               CuewiseLinkEnabledCheckBox->isChecked()};
    bool accepted = false;
    try {
        accepted =
            ApplySetupChoices(choices, FSavedComPortNumber,
                              SetupApplyLinks{FLinks.Cycle, FLinks.Events, FLinks.Prompt, FLinks.Values,
                                              FLinks.ShowStandsDisplayed, [self](const std::string& text) {
                                                  if (self)
                                                      self->ComPortNumberData->setText(QString::fromStdString(text));
                                              }});
    } catch (const std::exception& fault) {
        qCWarning(lcSetup) << "applying the setup failed:" << fault.what();
    }
    if (!self) return;
    FApplying = false;
    if (accepted) QDialog::accept();
}

void TSetupScreen::CancelBtnClick() {
    if (FApplying) return;  // OK is already under way; it closes the dialog itself
    QDialog::reject();
}

void TSetupScreen::reject() { CancelBtnClick(); }

}  // namespace lecterna

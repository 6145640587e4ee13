// The setup dialog, "Setup": hand-control mode and port, stand count, Store's source and
// the teleprompter-link switch. Not modal, on top, one at a time; its OK rules live in the
// core (setup/SetupApply.h) and the USB adapter lookup in platform/HandControlPort.h.
#pragma once

#include <QDialog>

#include <functional>

#include "platform/HandControlPort.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lecterna {

class EventPump;
class MessageTable;
class OperatorPrompt;
class PollCycle;
class PollTimer;
struct Settings;

struct SetupScreenLinks {
    PollCycle& Cycle;
    PollTimer& QueryTime;
    EventPump& Events;
    OperatorPrompt& Prompt;
    Settings& Values;  // HandControlSerial, DatabaseFromTarget, CuewiseLinkEnabled
    const MessageTable& Messages;
    bool& SetupOpen;  // true while the dialog exists
    int WindowsVersionCode = 0;
    // The USB adapter lookup; makeLink is true when the USB mode is chosen, so that a
    // ports/ link is made only when the operator wants the adapter's port.
    std::function<HandControlLocation(bool makeLink)> LocateHandControl;
    std::function<void()> ShowStandsDisplayed;  // the main window's SetStandsDisplayed
};

class TSetupScreen final : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog (FormCreate) owned by `owner` and shows it. It deletes itself when
    // closed; SetupOpen tells the owner that it exists.
    TSetupScreen(const SetupScreenLinks& links, QWidget* owner);
    ~TSetupScreen() override;

    // The Setup button: a new dialog when none is open, else the open one to the front.
    static TSetupScreen* SetupBtnClick(const SetupScreenLinks& links, QWidget& owner);

    int SavedComPortNumber() const { return FSavedComPortNumber; }

public slots:
    void OkBtnClick();
    void CancelBtnClick();

protected:
    void reject() override;  // Escape and the window manager's close

private:
    void CreateControls();
    void FormCreate();
    void FormDestroy();
    void SerialHandControlBtnClick();
    void UsbHandControlBtnClick();
    void FindHandControlPort();
    void ApplyOuterSize();
    void CentreOnScreen();

    SetupScreenLinks FLinks;
    int FSavedComPortNumber = 0;
    bool FApplying = false;  // OK is restarting the port; waiting clicks must not re-enter

    QGroupBox* HcBox = nullptr;
    QRadioButton* SerialHandControlBtn = nullptr;
    QRadioButton* UsbHandControlBtn = nullptr;
    QLineEdit* ComPortNumberData = nullptr;
    QLabel* ComPortNumberLabel = nullptr;
    QLineEdit* StandCountData = nullptr;
    QLabel* StandCountLabel = nullptr;
    QGroupBox* DbBox = nullptr;
    QRadioButton* DatabaseFromPresetBox = nullptr;
    QRadioButton* DatabaseFromTargetBox = nullptr;
    QCheckBox* CuewiseLinkEnabledCheckBox = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

}  // namespace lecterna

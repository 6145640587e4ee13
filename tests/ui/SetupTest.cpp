// Window tests of the setup dialog over a main window and a recorded poll cycle: controls,
// captions and window kind, FormCreate's order, the hand-control buttons and the adapter
// lookup, OK and Cancel by button and key, and one dialog at a time.
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <algorithm>

#include "setup/SetupRules.h"
#include "setupdialog/Setup.h"
#include "shell/MessageTable.h"
#include "shell/Settings.h"
#include "ui/CycleRig.h"

using namespace lecterna;

namespace {

// Looks a control up by its object name among all of the dialog's descendants, as findChild
// searches recursively; a name that matches no widget of type T gives nullptr.
template <typename T>
T* Control(const QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// A main window with its cycle (port COM4, five stands), the settings values and a scripted
// adapter lookup; opens the dialog as the Setup button does.
struct SetupRig {
    // The cycle starts with five stands and port 4, so the dialog's fields open as "5" and "4  ";
    // the form is shown so that the dialog has a visible window above which to open.
    SetupRig() : Rig(5) {
        Rig.Cycle.SetComPortNumber(4);
        // Each message n reads "m" followed by its number, so a caption such as "m29" shows which
        // table entry the dialog took it from.
        for (int n = 1; n < MessageTable::kSize; ++n) Messages.Set(n, "m" + std::to_string(n));
        Rig.Form.show();
    }

    // The lookup reports whether the USB link or the serial port was asked for and returns
    // whatever Adapter holds at that moment, so a test may change Adapter before Open.
    SetupScreenLinks Links() {
        return SetupScreenLinks{Rig.Cycle,
                                Rig.Timer,
                                Rig.Events,
                                Rig.Prompt,
                                Values,
                                Messages,
                                SetupOpen,
                                WindowsVersionCode,
                                [this](bool makeLink) {
                                    // Lookups() counts entries of both kinds; Count() tells them
                                    // apart.
                                    Rig.Log.push_back(makeLink ? "lookup:usb" : "lookup:serial");
                                    return Adapter;
                                },
                                [this] {
                                    Rig.Log.push_back("window:stands");
                                    Rig.Form.SetStandsDisplayed();
                                }};
    }

    // Gives nullptr when no dialog came back, or when it did not appear on screen within
    // qWaitForWindowExposed's wait; a second call while a dialog is open returns that same dialog.
    TSetupScreen* Open() {
        TSetupScreen* dialog = TSetupScreen::SetupBtnClick(Links(), Rig.Form);
        if (dialog && !QTest::qWaitForWindowExposed(dialog)) return nullptr;
        return dialog;
    }

    // rfind with position 0 only matches at the start, so this counts entries that begin with
    // "lookup:".
    int Lookups() const {
        return static_cast<int>(std::count_if(Rig.Log.begin(), Rig.Log.end(),
                                              [](const std::string& e) { return e.rfind("lookup:", 0) == 0; }));
    }
    // Counts log entries equal to the whole string given.
    int Count(const std::string& entry) const {
        return static_cast<int>(std::count(Rig.Log.begin(), Rig.Log.end(), entry));
    }

    // Records the order of the port, timer, event-pump and window calls; tests clear it just
    // before the step they check.
    test::CycleRig Rig;
    Settings Values;
    MessageTable Messages;
    // Tests expect this true while the dialog is open and false once it has closed.
    bool SetupOpen = false;
    // Any value other than 9 keeps the inner size; WideFramedSystemsGetTheOuterSize sets 9.
    int WindowsVersionCode = 0;
    // With the port name "COM34", choosing the USB mode fills the port field with "34 ";
    // HandControlLocation{} stands for no adapter at all.
    HandControlLocation Adapter{true, "/dev/ttyUSB0", std::string("COM34"), false, {}};
};

// Clicks a radio button or check box on its indicator, where the operator clicks.
void Choose(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(7, button->height() / 2)); }

// Waits for a closed dialog's deferred deletion.
bool Deleted(const QPointer<TSetupScreen>& dialog) {
    // qWaitFor keeps processing events for up to 5000 ms; the QPointer turns null only once the
    // object is really destroyed, so this is true after the deferred deletion has run, not merely
    // after the dialog is hidden.
    return QTest::qWaitFor([&] { return dialog.isNull(); }, 5000);
}

}  // namespace

// Every slot builds its own SetupRig, so no cycle, log or settings carry over from one test to the
// next.
class SetupTest : public QObject {
    Q_OBJECT

private slots:
    void ControlsCaptionsAndWindowKind() {
        SetupRig s;
        TSetupScreen* dialog = s.Open();
        QVERIFY(dialog != nullptr);

        // "m29" is message 29, so the title comes from the table rather than from a fixed string.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("m29"));
        QCOMPARE(dialog->size(), QSize(252, 211));
        QVERIFY(!dialog->isModal());
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                      Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
            QVERIFY(!flags.testFlag(button));
        QCOMPARE(dialog->parentWidget(), &s.Rig.Form);
        const QRect screen = dialog->screen()->availableGeometry();
        // A Manhattan distance of at most 1 allows the half pixel lost when an odd margin is split
        // between the two sides.
        QVERIFY((dialog->frameGeometry().center() - screen.center()).manhattanLength() <= 1);

        QCOMPARE(Control<QGroupBox>(*dialog, "HcBox")->title(), QStringLiteral("m33"));
        QCOMPARE(Control<QRadioButton>(*dialog, "SerialHandControlBtn")->text(), QStringLiteral("m34"));
        QCOMPARE(Control<QRadioButton>(*dialog, "UsbHandControlBtn")->text(), QStringLiteral("m35"));
        QCOMPARE(Control<QLabel>(*dialog, "ComPortNumberLabel")->text(), QStringLiteral("m1"));
        QCOMPARE(Control<QLabel>(*dialog, "StandCountLabel")->text(), QStringLiteral("m19"));
        QCOMPARE(Control<QGroupBox>(*dialog, "DbBox")->title(), QStringLiteral("m30"));
        QCOMPARE(Control<QRadioButton>(*dialog, "DatabaseFromTargetBox")->text(), QStringLiteral("m31"));
        QCOMPARE(Control<QRadioButton>(*dialog, "DatabaseFromPresetBox")->text(), QStringLiteral("m32"));
        QCOMPARE(Control<QCheckBox>(*dialog, "CuewiseLinkEnabledCheckBox")->text(), QStringLiteral("m36"));
        auto* ok = Control<QPushButton>(*dialog, "OkBtn");
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        QCOMPARE(Control<QPushButton>(*dialog, "CancelBtn")->text(), QStringLiteral("Cancel"));
        // The three-digit mask shows unfilled places as spaces, so port 4 reads "4  ".
        QCOMPARE(Control<QLineEdit>(*dialog, "ComPortNumberData")->displayText(), QStringLiteral("4  "));
        QCOMPARE(Control<QLineEdit>(*dialog, "StandCountData")->displayText(), QStringLiteral("5"));

        // The masks take digits only, three and one of them.
        auto* port = Control<QLineEdit>(*dialog, "ComPortNumberData");
        port->selectAll();
        // Letters and the dash are refused; "1", "2" and "9" fill the three places, and the final
        // "7" finds no free place, leaving "129".
        QTest::keyClicks(port, QStringLiteral("1a-29x7"));
        QCOMPARE(port->displayText().remove(QLatin1Char(' ')), QStringLiteral("129"));
        auto* stands = Control<QLineEdit>(*dialog, "StandCountData");
        stands->selectAll();
        // "x" is refused, "3" fills the single place, and "4" is dropped.
        QTest::keyClicks(stands, QStringLiteral("x34"));
        QCOMPARE(stands->displayText(), QStringLiteral("3"));
    }

    // The settings' switches come up as stored, and every control is one the core places.
    void FormCreateShowsTheStoredValues_data() {
        // Two rows cover both values of each switch, so a control that ignored its setting would
        // fail one of them.
        QTest::addColumn<bool>("fromTarget");
        QTest::addColumn<bool>("link");
        QTest::newRow("actual, link off") << false << false;
        QTest::newRow("target, link on") << true << true;
    }
    void FormCreateShowsTheStoredValues() {
        QFETCH(bool, fromTarget);
        QFETCH(bool, link);
        SetupRig s;
        s.Values.DatabaseFromTarget = fromTarget;
        s.Values.CuewiseLinkEnabled = link;
        TSetupScreen* dialog = s.Open();
        QCOMPARE(Control<QRadioButton>(*dialog, "DatabaseFromTargetBox")->isChecked(), fromTarget);
        QCOMPARE(Control<QRadioButton>(*dialog, "DatabaseFromPresetBox")->isChecked(), !fromTarget);
        QCOMPARE(Control<QCheckBox>(*dialog, "CuewiseLinkEnabledCheckBox")->isChecked(), link);
        // The field's geometry must match the rectangle listed in SetupControlPlaces for
        // StandCountData.
        QCOMPARE(Control<QLineEdit>(*dialog, "StandCountData")->geometry(),
                 QRect(SetupControlPlaces().StandCountData.Left, SetupControlPlaces().StandCountData.Top,
                       SetupControlPlaces().StandCountData.Width, SetupControlPlaces().StandCountData.Height));
        QVERIFY(s.SetupOpen);
        // The number saved when the dialog opened is the cycle's port, 4.
        QCOMPARE(dialog->SavedComPortNumber(), 4);
    }

    // Timer first, one lookup; in USB mode the field still shows the current number until the
    // operator goes to serial and back to USB, which fills in the adapter's.
    void FormCreateOrderAndTheHandControlButtons() {
        SetupRig s;
        s.Values.HandControlSerial = false;
        // Cleared so that the first entry is the first call the dialog made while opening.
        s.Rig.Log.clear();
        TSetupScreen* dialog = s.Open();
        QVERIFY(!s.Rig.Log.empty());
        QCOMPARE(s.Rig.Log.front(), std::string("timer:stop"));
        QCOMPARE(s.Lookups(), 1);
        QCOMPARE(s.Count("lookup:usb"), 1);
        // The poll timer stays stopped for as long as the dialog is open.
        QVERIFY(!s.Rig.Timer.Running);

        auto* serial = Control<QRadioButton>(*dialog, "SerialHandControlBtn");
        auto* usb = Control<QRadioButton>(*dialog, "UsbHandControlBtn");
        auto* port = Control<QLineEdit>(*dialog, "ComPortNumberData");
        auto* label = Control<QLabel>(*dialog, "ComPortNumberLabel");
        // In the stored USB mode the field keeps the cycle's port until a USB lookup fills it, and
        // the port field and its label are disabled.
        QVERIFY(usb->isChecked() && usb->isEnabled());
        QCOMPARE(port->displayText(), QStringLiteral("4  "));
        QVERIFY(!port->isEnabled() && !label->isEnabled());

        // Choosing serial runs a second lookup, of the serial kind, and enables the port field.
        Choose(serial);
        QVERIFY(serial->isChecked());
        QCOMPARE(s.Lookups(), 2);
        QCOMPARE(s.Count("lookup:serial"), 1);
        QVERIFY(port->isEnabled() && label->isEnabled());

        // Going back to USB runs a third lookup; the adapter's "COM34" turns the field into "34 ".
        Choose(usb);
        QCOMPARE(s.Lookups(), 3);
        QCOMPARE(port->displayText(), QStringLiteral("34 "));
        QVERIFY(!port->isEnabled() && !label->isEnabled());

        // Clicking a radio button that is already checked does not toggle it, so no handler runs
        // and the count stays at 3.
        Choose(usb);  // already chosen: nothing runs
        QCOMPARE(s.Lookups(), 3);
    }

    void PortNamesFillTheFieldOnlyWhenTheyBeginWithCom_data() {
        QTest::addColumn<QString>("portName");
        QTest::addColumn<QString>("field");
        // The "COM" prefix is matched without regard to case; a device path or a missing name
        // leaves the cycle's port, "4  ".
        QTest::newRow("COM34") << QStringLiteral("COM34") << QStringLiteral("34 ");
        QTest::newRow("lower-case com7") << QStringLiteral("com7") << QStringLiteral("7  ");
        QTest::newRow("a device path") << QStringLiteral("/dev/ttyUSB0") << QStringLiteral("4  ");
        QTest::newRow("no name") << QString() << QStringLiteral("4  ");
    }
    void PortNamesFillTheFieldOnlyWhenTheyBeginWithCom() {
        QFETCH(QString, portName);
        QFETCH(QString, field);
        SetupRig s;
        // A null QString in the data row means the adapter has no port name at all.
        if (portName.isNull())
            s.Adapter.PortName.reset();
        else
            s.Adapter.PortName = portName.toStdString();
        TSetupScreen* dialog = s.Open();
        // Choosing USB runs the lookup that may fill the port field.
        Choose(Control<QRadioButton>(*dialog, "UsbHandControlBtn"));
        QCOMPARE(Control<QLineEdit>(*dialog, "ComPortNumberData")->displayText(), field);
    }

    // No adapter: the USB button is disabled and, when it was the stored mode, cleared, so
    // that neither button is chosen and the port field waits for the serial mode.
    void AnAbsentAdapterClearsAndDisablesTheUsbMode() {
        SetupRig s;
        s.Values.HandControlSerial = false;
        // A default-constructed location stands for an absent adapter.
        s.Adapter = HandControlLocation{};
        TSetupScreen* dialog = s.Open();
        auto* serial = Control<QRadioButton>(*dialog, "SerialHandControlBtn");
        auto* usb = Control<QRadioButton>(*dialog, "UsbHandControlBtn");
        auto* port = Control<QLineEdit>(*dialog, "ComPortNumberData");
        QVERIFY(!usb->isChecked() && !serial->isChecked());
        QVERIFY(!usb->isEnabled());
        QVERIFY(!port->isEnabled());
        // Only the lookup made while the dialog opened has run.
        QCOMPARE(s.Lookups(), 1);

        // Serial stays available without an adapter; the USB button remains disabled after the
        // change.
        Choose(serial);
        QVERIFY(serial->isChecked());
        QVERIFY(port->isEnabled());
        QVERIFY(!usb->isEnabled());
    }

    // OK by the Enter key: the field typed as the operator types it, the port restarted on
    // the new number, the figures of the new stand count shown, the dialog gone and the
    // poll timer restarted after it.
    void EnterAppliesRestartsThePortAndCloses() {
        SetupRig s;
        // The width is taken before so that the growth from five to eight stands can be checked.
        const int widthBefore = s.Rig.Form.width();
        QPointer<TSetupScreen> dialog = s.Open();
        auto* port = Control<QLineEdit>(*dialog, "ComPortNumberData");
        // Return is later sent to this field; the dialog's default OK button takes it.
        port->setFocus();
        port->selectAll();
        // "a" is refused, so the field holds "12 ", which reaches the port as COM12.
        QTest::keyClicks(port, QStringLiteral("12a"));
        auto* stands = Control<QLineEdit>(*dialog, "StandCountData");
        stands->selectAll();
        QTest::keyClicks(stands, QStringLiteral("8"));
        Choose(Control<QRadioButton>(*dialog, "DatabaseFromTargetBox"));
        Choose(Control<QCheckBox>(*dialog, "CuewiseLinkEnabledCheckBox"));
        // From here on, the log holds only the calls made by OK.
        s.Rig.Log.clear();

        QTest::keyClick(port, Qt::Key_Return);
        QVERIFY(Deleted(dialog));
        // The port is stopped, events are pumped, COM12 is prepared and started, the stands window
        // is resized, and the poll timer is restarted last, after the dialog is gone.
        const test::CallLog expected{"port:stop",     "pump",       "port:prepare COM12", "port:start",
                                     "window:stands", "timer:stop", "timer:start"};
        QCOMPARE(s.Rig.Log, expected);
        QCOMPARE(s.Rig.Cycle.ComPortNumber(), 12);
        QCOMPARE(s.Rig.Cycle.StandsDisplayed(), 8);
        // Eight stands need more width than five, so the form grows.
        QVERIFY(s.Rig.Form.width() > widthBefore);
        QVERIFY(s.Values.DatabaseFromTarget);
        QVERIFY(s.Values.CuewiseLinkEnabled);
        QVERIFY(s.Values.HandControlSerial);
        QVERIFY(!s.SetupOpen);
        QVERIFY(s.Rig.Timer.Running);
        QVERIFY(s.Rig.Prompt.Errors.empty());
    }

    void AnOutOfRangePortKeepsTheDialogOpen() {
        SetupRig s;
        QPointer<TSetupScreen> dialog = s.Open();
        auto* port = Control<QLineEdit>(*dialog, "ComPortNumberData");
        // 256 fits the three-digit mask but fails the range check, so the value comes back only as
        // an error box.
        port->setText(QStringLiteral("256"));
        Control<QLineEdit>(*dialog, "StandCountData")->setText(QStringLiteral("2"));
        s.Rig.Log.clear();
        QTest::mouseClick(Control<QPushButton>(*dialog, "OkBtn"), Qt::LeftButton);

        QCOMPARE(s.Rig.Prompt.Errors, std::vector<std::string>{"Com Port Number Out Of Range"});
        // The field goes back to the saved port, and the port is never stopped.
        QCOMPARE(port->displayText(), QStringLiteral("4  "));
        QCOMPARE(s.Count("port:stop"), 0);
        QCOMPARE(s.Rig.Cycle.StandsDisplayed(), 2);  // applied all the same
        // Whatever the click queued has run, a deferred deletion included.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        QVERIFY(s.SetupOpen);
        // With the dialog still open, the poll timer stays stopped.
        QVERIFY(!s.Rig.Timer.Running);
    }

    void APortThatCannotOpenIsReportedAndTheDialogStillCloses() {
        SetupRig s;
        // The rig's port now fails to start, so applying any number ends in a failed start.
        s.Rig.Port.StartSucceeds = false;
        QPointer<TSetupScreen> dialog = s.Open();
        Control<QLineEdit>(*dialog, "ComPortNumberData")->setText(QStringLiteral("9"));
        QTest::mouseClick(Control<QPushButton>(*dialog, "OkBtn"), Qt::LeftButton);
        QVERIFY(Deleted(dialog));
        // The failure is reported with the new number, which is kept even though the port did not
        // open.
        QCOMPARE(s.Rig.Prompt.Errors, std::vector<std::string>{"Port 9"});
        QCOMPARE(s.Rig.Cycle.ComPortNumber(), 9);
        QVERIFY(!s.Rig.Cycle.CommsOpen());
    }

    void EscapeAndCancelApplyNothing_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Escape") << true;
        QTest::newRow("Cancel") << false;
    }
    void EscapeAndCancelApplyNothing() {
        QFETCH(bool, byKey);
        SetupRig s;
        QPointer<TSetupScreen> dialog = s.Open();
        // These edits are made only to check that neither way of closing applies them.
        Control<QLineEdit>(*dialog, "ComPortNumberData")->setText(QStringLiteral("7"));
        Control<QLineEdit>(*dialog, "StandCountData")->setText(QStringLiteral("2"));
        Control<QCheckBox>(*dialog, "CuewiseLinkEnabledCheckBox")->setChecked(true);
        s.Rig.Log.clear();
        if (byKey)
            QTest::keyClick(Control<QLineEdit>(*dialog, "StandCountData"), Qt::Key_Escape);
        else
            QTest::mouseClick(Control<QPushButton>(*dialog, "CancelBtn"), Qt::LeftButton);
        QVERIFY(Deleted(dialog));
        // Apart from the poll timer stopping and starting again, closing calls nothing.
        const test::CallLog expected{"timer:stop", "timer:start"};
        QCOMPARE(s.Rig.Log, expected);
        QCOMPARE(s.Rig.Cycle.ComPortNumber(), 4);
        QCOMPARE(s.Rig.Cycle.StandsDisplayed(), 5);
        QVERIFY(!s.Values.CuewiseLinkEnabled);
        QVERIFY(!s.SetupOpen);
    }

    void SetupWhileOpenBringsTheOneDialogToTheFront() {
        SetupRig s;
        TSetupScreen* first = s.Open();
        // The main window is activated so that the dialog loses focus; the second Open must bring
        // it back without making another dialog or running another lookup.
        s.Rig.Form.activateWindow();
        TSetupScreen* second = s.Open();
        QCOMPARE(second, first);
        QCOMPARE(s.Rig.Form.findChildren<TSetupScreen*>().size(), qsizetype{1});
        QCOMPARE(s.Lookups(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), first->windowHandle(), 5000);
    }

    void SetupRestoresAMinimisedDialog() {
        SetupRig s;
        TSetupScreen* first = s.Open();
        // The dialog is minimised and left that way until the window system confirms it, so that
        // Open has to restore it.
        first->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(first->isMinimized(), 5000);
        QCOMPARE(s.Open(), first);
        QTRY_VERIFY_WITH_TIMEOUT(!first->isMinimized() && first->isVisible(), 5000);
    }

    // Clicks that wait while OK restarts the port run inside the restart; they must not
    // start a second restart or close the dialog under it.
    void ClicksDuringThePortRestartAreIgnored() {
        SetupRig s;
        QPointer<TSetupScreen> dialog = s.Open();
        // The hook runs when OK's restart pumps events; it clears itself first so that the nested
        // clicks, which can pump again, do not run it a second time.
        s.Rig.Events.WaitingEvents = [&] {
            s.Rig.Events.WaitingEvents = nullptr;
            QTest::mouseClick(Control<QPushButton>(*dialog, "OkBtn"), Qt::LeftButton);
            QTest::mouseClick(Control<QPushButton>(*dialog, "CancelBtn"), Qt::LeftButton);
            // Inside the restart, both clicks leave the dialog open; afterwards the counts show
            // one port stop, one start and one timer start.
            QVERIFY(dialog->isVisible());
        };
        s.Rig.Log.clear();
        QTest::mouseClick(Control<QPushButton>(*dialog, "OkBtn"), Qt::LeftButton);
        QVERIFY(Deleted(dialog));
        QCOMPARE(s.Count("port:stop"), 1);
        QCOMPARE(s.Count("port:start"), 1);
        QCOMPARE(s.Count("timer:start"), 1);
    }

    void WideFramedSystemsGetTheOuterSize() {
        SetupRig s;
        // Code 9 makes the outer size, client area plus the frame measured on screen, come out at
        // 270 by 228.
        s.WindowsVersionCode = 9;
        TSetupScreen* dialog = s.Open();
        const QSize frame = dialog->frameGeometry().size() - dialog->size();
        QCOMPARE(dialog->size() + frame, QSize(270, 228));
    }
};

// QTEST_MAIN creates the application object that the widgets need before running each slot.
QTEST_MAIN(SetupTest)
#include "SetupTest.moc"

// The running Standlift: owns the process-wide values (message table, settings, preset
// table and database selection, run order, stand cycle), the serial port, the poll timer
// and the three permanent windows, and runs the main window's creation, close and
// destruction steps in their order. It carries out the poll cycle's preset takes.
#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "presets/DatabaseState.h"
#include "presets/Preset.h"
#include "runorder/RunOrder.h"
#include "runorder/RunOrderFile.h"
#include "shell/DataLocations.h"
#include "shell/MessageTable.h"
#include "shell/Settings.h"
#include "stands/StandTakes.h"

namespace lecterna {

class CommNotificationBridge;
class DisplayTap;
class ProgramRemote;
class RemoteControl;
class ShowCommands;
class OperatorPrompt;
class PollCycle;
class QtEventPump;
class QtPollTimer;
class ReportPrinter;
class ProgramTeleprompter;
class TComm32;
class TConferenceForm;
class TConfDataScreen;
class TConfRunScreen;

class StandliftProgram final : public QObject, private StandTakes {
    Q_OBJECT
public:
    // Message boxes and file dialogs are the standard ones, or those of `prompt`.
    explicit StandliftProgram(DataLocations locations, QObject* parent = nullptr);
    StandliftProgram(DataLocations locations, std::unique_ptr<OperatorPrompt> prompt, QObject* parent = nullptr);
    ~StandliftProgram() override;

    // Creates the main window (its FormCreate runs), then the run order window, then the
    // database window, and shows the main window.
    void CreateWindows();

    TConferenceForm& MainWindow() { return *FMainWindow; }
    TConfRunScreen& RunScreen() { return *FRunScreen; }
    TConfDataScreen& DataScreen() { return *FDataScreen; }
    PollCycle& Cycle() { return *FCycle; }
    RunOrderState& RunOrder() { return FRunOrder; }
    PresetTable& Presets() { return FPresets; }
    QtPollTimer& QueryTimer() { return *QueryTime; }
    ProgramTeleprompter& Teleprompter() { return *FTeleprompter; }
    // Every request that moves the stands, from the windows, the link and the remote.
    ShowCommands& Commands() { return *FCommands; }
    // The remote control's server and state (Linux builds).
    RemoteControl& Remote();

    // The close for when nobody can answer a question (SIGTERM, SIGINT, a session that ends
    // without leave to ask): the settings, with the run order and the windows' places, are
    // written as at close; the preset database is left as it is, which is logged with
    // whether it held changes; the port is stopped. `why` goes into the log. Runs once.
    void CloseWithoutQuestions(const std::string& why);
    // The desktop session ends: with leave to ask, the main window's close with all its
    // questions (false when a file could not be written and the program stays open);
    // without, CloseWithoutQuestions. The program ends after a close that went through.
    bool EndSession(bool mayAsk);

private:
    // The poll step's pending commands 6, 7 and 8, carried out by the command surface.
    void ExecuteDatabaseTake(bool local) override;
    void ExecuteRunOrderTake() override;

    void FormCreate();
    void OpenCuewiseLink();
    // The main window's Setup button and Escape key: the setup dialog, one at a time.
    void SetupBtnClick();
    void CloseSetupScreen();
    // False when a file could not be written: the error was shown and the window stays.
    bool FormCloseQuery();
    void FormDestroy();
    bool DatabaseCloseStep();
    bool RunOrderCloseStep();
    bool SaveSettingsStep();
    SaveSettingsResult WriteSettings();

    DataLocations FLocations;
    int FWindowsVersionCode = 0;
    bool FSetupOpen = false;  // the setup dialog exists; it clears this as it goes
    bool FClosedWithoutQuestions = false;
    MessageTable FMessages;
    Settings FSettings;
    PresetTable FPresets{};
    PresetTable FPresetsAtStart{};  // the table as the start read it: the close compares
    DatabaseState FDatabase;
    RunOrderState FRunOrder;
    RunOrderFile FRunOrderFile;

    std::unique_ptr<OperatorPrompt> FPrompt;
    std::unique_ptr<QtEventPump> FEvents;
    std::unique_ptr<QtPollTimer> QueryTime;
    // The bridge must outlive the port: the port's threads schedule drains through it.
    std::unique_ptr<CommNotificationBridge> FCommBridge;
    std::unique_ptr<TComm32> Comms1;
    std::unique_ptr<TConferenceForm> FMainWindow;
    // The cycle draws on the main window through the tap, which tells the remote of changes.
    std::unique_ptr<DisplayTap> FTap;
    std::unique_ptr<PollCycle> FCycle;
    std::unique_ptr<ShowCommands> FCommands;
    std::unique_ptr<TConfRunScreen> FRunScreen;
    std::unique_ptr<TConfDataScreen> FDataScreen;
    std::unique_ptr<ReportPrinter> FReports;
    // The teleprompter link: serves pokes from start to end, tells the teleprompter of takes.
    std::unique_ptr<ProgramTeleprompter> FTeleprompter;
    std::unique_ptr<ProgramRemote> FRemote;
};

}  // namespace lecterna

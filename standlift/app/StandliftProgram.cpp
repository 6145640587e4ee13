// Creation, close and destruction of the running program, in the order the operator relies
// on: settings and presets are loaded before any window shows them, the poll timer starts
// last, and at close every save question comes before the settings file is written.
#include "StandliftProgram.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtGlobal>

#include <exception>

#include "Comm32.h"
#include "ProgramRemote.h"
#include "ProgramTeleprompter.h"
#include "QtCycleLinks.h"
#include "about/ProgramVersion.h"
#include "aboutbox/AboutBox.h"
#include "command/DisplayTap.h"
#include "command/ShowCommands.h"
#include "databasewindow/ConfData.h"
#include "helpwindow/HelpDesk.h"
#include "link/CuewiseLink.h"
#include "link/DdeBusNames.h"
#include "mainwindow/ConfMain.h"
#include "presets/DatabaseCloseCheck.h"
#include "presets/PresetDatabase.h"
#include "print/ReportPrinter.h"
#include "runorder/RunOrderCloseCheck.h"
#include "runorderwindow/ConfRun.h"
#include "setupdialog/Setup.h"
#include "shell/MessageNumbers.h"
#include "shell/WindowsVersion.h"
#include "stands/PollCycle.h"
#include "widgets/QtOperatorDialogs.h"
#include "widgets/WindowPlace.h"

namespace lecterna {
namespace {

Q_LOGGING_CATEGORY(lcProgram, "lecterna.program")

}  // namespace

StandliftProgram::StandliftProgram(DataLocations locations, QObject* parent)
    : StandliftProgram(std::move(locations), std::make_unique<QtOperatorDialogs>(), parent) {}

StandliftProgram::StandliftProgram(DataLocations locations, std::unique_ptr<OperatorPrompt> prompt, QObject* parent)
    : QObject(parent), FLocations(std::move(locations)), FPrompt(std::move(prompt)) {}

StandliftProgram::~StandliftProgram() { FormDestroy(); }

void StandliftProgram::CreateWindows() {
    FormCreate();
    FRunScreen = std::make_unique<TConfRunScreen>(ConfRunLinks{
        FSettings, FRunOrder, FRunOrderFile, FPresets, *FCommands, FMessages, FLocations.RunOrderFolder, *FPrompt});
    FDataScreen =
        std::make_unique<TConfDataScreen>(ConfDataLinks{FSettings, FPresets, FDatabase, *FCycle, *FCommands,
                                                        *FMainWindow, FMessages, FLocations.DatabaseFolder, *FPrompt});
    // A take from the link or the remote selects; the windows show what it selected.
    FCommands->SetSelectionMirrors([this](int) { FRunScreen->ShowCurrentEntry(); },
                                   [this](int) { FDataScreen->ShowDatabaseSelection(); });
    FMainWindow->SetRunOrderWindow(FRunScreen.get());
    FMainWindow->SetDatabaseWindow(FDataScreen.get());
    connect(FDataScreen.get(), &TConfDataScreen::presetsChanged, FRunScreen.get(), &TConfRunScreen::RefreshRunGrid);
    FReports = std::make_unique<ReportPrinter>(ReportPrinterLinks{FRunOrder.RunOrderList, FPresets, *FPrompt});
    connect(FRunScreen.get(), &TConfRunScreen::printRequested, FReports.get(), &ReportPrinter::PrintRunOrderReport);
    connect(FDataScreen.get(), &TConfDataScreen::printRequested, FReports.get(), &ReportPrinter::PrintDatabaseReport);
    connect(FMainWindow.get(), &TConferenceForm::SetupRequested, this, &StandliftProgram::SetupBtnClick);

    // Help (Help buttons and F1 of the three windows) and the about boxes, owned by the main
    // window so that those still open go with it.
    auto* help = new HelpDesk(FLocations.ExeFolder, *FPrompt, this);
    connect(FMainWindow.get(), &TConferenceForm::HelpRequested, help, &HelpDesk::ShowContext);
    connect(FDataScreen.get(), &TConfDataScreen::helpRequested, help, &HelpDesk::ShowContext);
    connect(FRunScreen.get(), &TConfRunScreen::helpRequested, help, &HelpDesk::ShowContext);
    connect(FMainWindow.get(), &TConferenceForm::AboutRequested, this,
            [this] { new TAboutBox(ProgramVersion(), FMainWindow.get()); });
    // The program ends with the main window, whatever secondary windows are still open.
    connect(FMainWindow.get(), &TConferenceForm::FormCloseQuery, QCoreApplication::instance(), &QCoreApplication::quit,
            Qt::QueuedConnection);
    // The remote control, when the settings ask for it, once everything it reaches exists.
    FRemote = std::make_unique<ProgramRemote>(*FCommands, FLocations.SettingsFileName, *FMainWindow);
    FTap->SetChangeListener([this] { FRemote->StateChanged(); });
    connect(FDataScreen.get(), &TConfDataScreen::presetsChanged, this, [this] { FRemote->StateChanged(); });
    connect(FRunScreen.get(), &TConfRunScreen::runOrderChanged, this, [this] { FRemote->StateChanged(); });
    connect(FMainWindow.get(), &TConferenceForm::RemoteRequested, this, [this] { FRemote->ShowWindow(); });
    connect(FMainWindow.get(), &TConferenceForm::VenueRequested, this, [this] { FRemote->ShowVenueWindow(); });
    FRemote->Start();
    FMainWindow->show();
    FMainWindow->FormActivate();
}

void StandliftProgram::FormCreate() {
    FWindowsVersionCode = DetectWindowsVersion();
    // Start values of the shared state: the run order list starts empty, the database
    // selection on row 1, and the cycle's slot, nudge stand and parser start idle when the
    // cycle is built below.
    FRunOrder = RunOrderState{};
    FDatabase = DatabaseState{};
    FMessages = LoadMessageTable(FLocations.MessageFileName);
    FSettings = LoadSettings(FLocations.SettingsFileName, FLocations.DataFolder);
    RetrieveDatabase(FPresets, FSettings.DatabaseFileName);
    FPresetsAtStart = FPresets;

    FEvents = std::make_unique<QtEventPump>();
    QueryTime = std::make_unique<QtPollTimer>();
    Comms1 = std::make_unique<TComm32>(FLocations.DataFolder);
    Comms1->SetReadTimeout(20);
    FCommBridge = std::make_unique<CommNotificationBridge>(*Comms1);

    FMainWindow = std::make_unique<TConferenceForm>(MainWindowTexts{FMessages[msg::kActualHeightCaption],
                                                                    FMessages[msg::kTargetHeightCaption],
                                                                    FMessages[msg::kCurrentSpeakerCaption]});
    FTap = std::make_unique<DisplayTap>(*FMainWindow);
    FCycle = std::make_unique<PollCycle>(PollCycleLinks{*Comms1, *QueryTime, *FTap, *this, *FPrompt, *FEvents,
                                                        [this] { return FMessages[msg::kPortOpenError]; }});
    FCommands = std::make_unique<ShowCommands>(ShowCommandsLinks{
        *FCycle, FRunOrder, FDatabase, FPresets, FMessages, *FTap,
        [locale = UserLocaleOrClassic()](std::u16string_view text) { return UpperCaseText(text, locale); }});
    FCycle->SetComPortNumber(FSettings.ComPortNumber);
    FCycle->SetStandsDisplayed(FSettings.StandsDisplayed);
    FCycle->SetScaleFactor(FSettings.ScaleFactor);
    FCycle->ResetPollStand();

    Comms1->OnReceiveData = [this](const char* buffer, std::uint16_t length) {
        FCycle->Comms1ReceiveData(buffer, length);
    };
    Comms1->OnReceiveError = [this](const char* buffer, std::uint16_t length) {
        FCycle->Comms1ReceiveError(buffer, length);
    };
    Comms1->OnRequestHangup = [this](TComm32&) { FCycle->CommsLost(); };
    Comms1->OnDeviceReturned = [this] { FCycle->DeviceReturned(); };
    connect(QueryTime.get(), &QtPollTimer::Tick, this, [this] {
        // An exception must not leave a Qt slot; the step has restarted the timer already,
        // so the cycle goes on with the next tick.
        try {
            FCycle->QueryTimeTimer();
        } catch (const std::exception& fault) {
            qWarning("Standlift: poll step failed: %s", fault.what());
        }
    });

    MoveWindowReachable(*FMainWindow, QPoint(FSettings.MainLeft, FSettings.MainTop));
    FMainWindow->AttachPollCycle(*FCycle);
    FMainWindow->SetStandsDisplayed();
    FMainWindow->SetCloseQuery([this] { return FormCloseQuery(); });

    FCycle->StartComms(true);
    OpenCuewiseLink();
    FCycle->SetStandHeights(true);
    FMainWindow->PlaceGlassesOnColumns();
    QueryTime->Start();
}

void StandliftProgram::ExecuteDatabaseTake(bool local) { FCommands->ExecuteDatabaseTake(local); }

void StandliftProgram::ExecuteRunOrderTake() { FCommands->ExecuteRunOrderTake(); }

void StandliftProgram::OpenCuewiseLink() {
    // Serves pokes from here on: a name poked in takes its preset through the command surface,
    // whether or not the database window is there to show it.
    FTeleprompter = std::make_unique<ProgramTeleprompter>(
        FSettings, FPresets, [this](int n) { FCommands->TakePreset(n + 1, CommandSource::Teleprompter); },
        dde::ServiceFromProgramFile(QCoreApplication::applicationFilePath().toStdString()));
    FCommands->SetTeleprompter(&FTeleprompter->Link());
    FTeleprompter->Link().OpenCuewiseLink();
}

void StandliftProgram::SetupBtnClick() {
    TSetupScreen::SetupBtnClick(
        SetupScreenLinks{*FCycle, *QueryTime, *FEvents, *FPrompt, FSettings, FMessages, FSetupOpen, FWindowsVersionCode,
                         [this](bool makeLink) {
                             HandControlSearch search;
                             search.DataFolder = FLocations.DataFolder;
                             search.MakeLink = makeLink;
                             return LocateHandControl(search);
                         },
                         [this] { FMainWindow->SetStandsDisplayed(); }},
        *FMainWindow);
}

void StandliftProgram::CloseSetupScreen() {
    // Gone before any close question, which it would cover, and before the timer stops for
    // good, which its end would restart.
    if (FMainWindow) delete FMainWindow->findChild<TSetupScreen*>(QString(), Qt::FindDirectChildrenOnly);
}

bool StandliftProgram::FormCloseQuery() {
    // A close that needed no questions has run already; nothing is left to ask.
    if (FClosedWithoutQuestions) return true;
    CloseSetupScreen();
    // A signal may end the program while a question of this close is open: what it did
    // then stands, and no further question is asked.
    if (!DatabaseCloseStep()) return FClosedWithoutQuestions;
    if (FClosedWithoutQuestions) return true;
    if (!RunOrderCloseStep()) return FClosedWithoutQuestions;
    if (FClosedWithoutQuestions) return true;
    if (!SaveSettingsStep()) return false;
    if (FCycle->CommsOpen()) FCycle->StopComms();
    QueryTime->Stop();
    return true;
}

bool StandliftProgram::DatabaseCloseStep() {
    std::string error;
    const DatabaseCloseOutcome outcome =
        DatabaseCloseCheck(FPresets,
                           {FSettings.DatabaseFileName, FLocations.DefaultDatabaseFileName, FLocations.DatabaseFolder,
                            FMessages[msg::kSaveDatabaseQuestion], FPresets != FPresetsAtStart},
                           *FPrompt, &error);
    // The operator's edits exist only in memory now: the program stays open so that they
    // can be saved elsewhere.
    if (outcome != DatabaseCloseOutcome::SaveFailed) return true;
    FPrompt->ShowError(error);
    return false;
}

bool StandliftProgram::RunOrderCloseStep() {
    const RunOrderCloseResult result =
        RunOrderCloseCheck(FRunOrder, FRunOrderFile, FSettings.RunOrderFileName, FLocations.RunOrderFolder,
                           FMessages[msg::kSaveRunOrderQuestion], *FPrompt);
    if (!result.CloseMayGoOn) FPrompt->ShowError(result.Error);
    return result.CloseMayGoOn;
}

SaveSettingsResult StandliftProgram::WriteSettings() {
    FSettings.MainTop = FMainWindow->y();
    FSettings.MainLeft = FMainWindow->x();
    FSettings.ComPortNumber = FCycle->ComPortNumber();
    FSettings.StandsDisplayed = FCycle->StandsDisplayed();
    FSettings.ScaleFactor = FCycle->ScaleFactor();
    FRunScreen->StoreSettings(FSettings);
    FDataScreen->StoreSettings(FSettings);
    return SaveSettings(FSettings, FLocations.SettingsFileName);
}

bool StandliftProgram::SaveSettingsStep() {
    const SaveSettingsResult result = WriteSettings();
    if (!result.ok) FPrompt->ShowError(result.error);
    return result.ok;
}

void StandliftProgram::CloseWithoutQuestions(const std::string& why) {
    if (FClosedWithoutQuestions || !FMainWindow) return;
    FClosedWithoutQuestions = true;
    const QString reason = QString::fromStdString(why);
    CloseSetupScreen();
    // Saving the presets needs the operator's yes and a name: without them the file stays
    // as it is, and the log says whether anything was left unsaved.
    const std::string& database = FSettings.DatabaseFileName;
    const bool unsaved = DatabaseFileExists(database) ? DatabaseDiffers(FPresets, database) : FPresets != PresetTable{};
    if (unsaved) {
        qCWarning(lcProgram).noquote() << reason << "- the preset database was left as it is; changes not in"
                                       << QString::fromStdString(database) << "were not saved";
    } else {
        qCInfo(lcProgram).noquote() << reason << "- the preset database was left as it is; it holds no changes";
    }
    if (FRunOrder.RunOrderChanged) {
        qCWarning(lcProgram).noquote() << reason
                                       << "- the run order was not saved to a file; the settings file keeps it";
    }
    const SaveSettingsResult result = WriteSettings();
    if (!result.ok) qCWarning(lcProgram).noquote() << reason << "-" << QString::fromStdString(result.error);
    if (FCycle->CommsOpen()) FCycle->StopComms();
    QueryTime->Stop();
    qCInfo(lcProgram).noquote() << reason << "- closed without questions";
}

bool StandliftProgram::EndSession(bool mayAsk) {
    if (mayAsk) return FMainWindow->close();
    CloseWithoutQuestions("the desktop session ended");
    QCoreApplication::quit();
    return true;
}

void StandliftProgram::FormDestroy() {
    CloseSetupScreen();
    // The remote's clients go first: they reach the commands and the cycle.
    FRemote.reset();
    FTeleprompter.reset();
    if (Comms1) Comms1->StopComm();
}

}  // namespace lecterna

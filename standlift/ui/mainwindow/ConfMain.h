// The main window, "Conference Stand Control": one figure per stand in use drawn from the
// stand table, the glass drag, the current-speaker panel and the command buttons. The
// commands themselves belong to the poll cycle; the help window, about box and setup
// dialog are reached through signals.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "rules/StandLayout.h"
#include "stands/StandDisplay.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace lecterna {

class PollCycle;
class StandShape;

// Captions from the message table (msg::kActualHeightCaption, kTargetHeightCaption and
// kCurrentSpeakerCaption in shell/MessageNumbers.h), as UTF-8.
struct MainWindowTexts {
    std::string ActualHeightCaption;
    std::string TargetHeightCaption;
    std::string CurrentSpeakerCaption;
};

class TConferenceForm : public QWidget, public StandDisplay {
    Q_OBJECT

public:
    static constexpr int kHelpTopic = 10;

    explicit TConferenceForm(const MainWindowTexts& texts, QWidget* parent = nullptr);
    ~TConferenceForm() override;

    // The poll cycle owns the stand table and StandsDisplayed and carries out Take, Home,
    // Abort and the nudges. It is built with this window as its display, so it is given
    // here, once, before the window is shown; until then the window draws nothing.
    void AttachPollCycle(PollCycle& cycle);

    // The secondary windows that RunOrderBtn and DatabaseBtn show and hide. Hiding or
    // closing such a window releases its button.
    void SetRunOrderWindow(QWidget* window);
    void SetDatabaseWindow(QWidget* window);

    // Shows the figures of stands 1 .. StandsDisplayed, hides the rest, and rearranges.
    void SetStandsDisplayed();
    // Right-hand controls and window width for StandsDisplayed.
    void ArrangeMainWindow();
    // Every glass directly on top of its column (at start, after the first height drawing).
    void PlaceGlassesOnColumns();

    // Asked whenever the window is asked to close (Close button or close box), before
    // FormCloseQuery is emitted; returning false keeps the window open.
    void SetCloseQuery(std::function<bool()> query) { FCloseQuery = std::move(query); }

    const StandLayout& Layout() const { return FLayout; }
    const GlassDrag& Drag() const { return FDrag; }

    // StandDisplay: draws from the poll cycle's stand table.
    void ShowTarget(int n) override;
    // Stand n's Level panel alone, from the table; the glass stays where it is.
    void ShowLevelText(int n) override;
    void ShowActualHeights() override;
    void ShowOnlineState(int n) override;
    void ShowTargetsReset() override;
    void SetCurrentSpeaker(const std::string& text) override;
    void ShowDiagnostic(int panel, const std::string& text) override;

public slots:
    // The main window became active: a visible secondary window puts its button down.
    void FormActivate();
    void RunOrderWindowClosed();
    void DatabaseWindowClosed();

signals:
    void HelpRequested(int topic);
    void AboutRequested();
    void SetupRequested();
    // The operator asked for the remote control's window (Ctrl+R).
    void RemoteRequested();
    // Ctrl+U: the venue window.
    void VenueRequested();
    // The window is closing (Close button or close box) and no close query stopped it.
    // Connected slots run before the window goes.
    void FormCloseQuery();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct StandControls {
        StandShape* Glass = nullptr;
        StandShape* Position = nullptr;
        StandShape* Column = nullptr;
        QLabel* Base = nullptr;
        QLabel* Data = nullptr;
        QLabel* Level = nullptr;
        QToolButton* NudgeUpBtn = nullptr;
        QToolButton* NudgeDownBtn = nullptr;
    };

    void CreateStandControls(int n);
    void CreateMainControls(const MainWindowTexts& texts);
    void ApplyStandGeometry(int n);
    void ApplyMainGeometry();
    void ApplyLook(int n, bool online);
    int StandIndexOfGlass(const QObject* object) const;

    void GlassMouseDown(int n, const QMouseEvent& event);
    void GlassMouseMove(int n, const QMouseEvent& event);
    void GlassMouseUp();

    void RunOrderBtnClick();
    void DatabaseBtnClick();
    void HelpBtnClick();
    void AboutBtnClick();
    void ExitBtnClick();

    PollCycle* FCycle = nullptr;
    std::function<bool()> FCloseQuery;
    StandLayout FLayout;
    GlassDrag FDrag;
    bool FDragCursorSet = false;

    std::array<StandControls, kStandCount> FStands{};
    QLabel* ActualHeightLabel = nullptr;
    QLabel* TargetHeightLabel = nullptr;
    QLabel* CurrentSpeakerLabel = nullptr;
    QLabel* CurrentSpeaker = nullptr;
    QPushButton* RunOrderBtn = nullptr;
    QPushButton* DatabaseBtn = nullptr;
    QPushButton* TakeBtn = nullptr;
    QPushButton* HomeBtn = nullptr;
    QPushButton* AbortBtn = nullptr;
    QPushButton* SetupBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* AboutBtn = nullptr;
    QPushButton* ExitBtn = nullptr;
    std::array<QLabel*, 3> FDiagnosticPanels{};

    QPointer<QWidget> FRunOrderWindow;
    QPointer<QWidget> FDatabaseWindow;
};

}  // namespace lecterna

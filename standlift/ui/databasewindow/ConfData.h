// The database window, "Database: <file>": the 500 presets in a grid, and the buttons that
// store the shown stand heights under a name, take, load, delete and clear presets, and
// retrieve, save and print the database. Presets are dragged from its grid to the run order.
// The rules and the selected row live in presets/; this window wires them to widgets, keeps
// the row in step with its grid and draws the grid.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "presets/DatabaseState.h"
#include "presets/Preset.h"
#include "rules/DragDetector.h"
#include "shell/Settings.h"
#include "widgets/LecternaDragDrop.h"
#include "widgets/ToolWindow.h"

class QFrame;
class QLineEdit;
class QMouseEvent;
class QTableView;
class QToolButton;

namespace lecterna {

class DatabaseGridDelegate;
class DragClock;
class DatabaseGridModel;
class MessageTable;
class OperatorPrompt;
class PollCycle;
class ShowCommands;
class StandDisplay;

struct ConfDataLinks {
    // DatabaseFileName and DatabaseFromTarget are read and changed here as they stand;
    // the window's place and column widths are read once, at creation.
    Settings& Values;
    PresetTable& Presets;
    DatabaseState& Database;  // DatabaseRow follows the grid's selection; the take reads it
    PollCycle& Cycle;         // Load moves the targets; Store reads the panels
    ShowCommands& Commands;   // Take
    StandDisplay& Display;    // the main window: Level panels
    const MessageTable& Messages;
    std::string DatabaseFolder;  // first folder of the file dialogs
    OperatorPrompt& Prompt;
    DragClock* DragTime = nullptr;  // time of the drag-start limits; none: the window's steady clock
};

class TConfDataScreen : public TToolWindow {
    Q_OBJECT

public:
    static constexpr int kHelpTopic = 20;
    static constexpr int kFittedColumn = 9;

    // Reads the window's place, size, visibility and column widths from the settings, sets
    // the hints and caption, fits the columns and loads preset 0 into the target fields.
    // Shows itself when the settings say it was shown.
    explicit TConfDataScreen(ConfDataLinks links, QWidget* parent = nullptr);
    ~TConfDataScreen() override;

    // The selected grid row, as held in DatabaseState.
    int DatabaseRow() const { return FDatabase.DatabaseRow; }
    // The window is the active window.
    bool DatabaseScreenActive() const { return FDatabaseScreenActive; }

    // Preset i's heights into the eight Level panels and its ID into the name field;
    // targets, glasses and stands stay as they are.
    void LoadPreset(int i);
    // The row selected elsewhere (the teleprompter, the remote): its name in the name field,
    // the grid's cursor on it and the row shown at the top.
    void ShowDatabaseSelection();

    // Writes the window's place, client size, visibility and column widths 0..8 back.
    void StoreSettings(Settings& settings) const;

    void SetDatabaseCaption();
    // Back to column 0; the last column takes the width the others leave.
    void FitDatabaseGridColumns();
    // Column widths as stored: the cell without its grid line.
    int DatabaseColWidth(int column) const;
    void SetDatabaseColWidth(int column, int width);

    // The drag record and text of the last drag, which stay set until the next one.
    const TLecternaMsgDataFormat& LecternaMsgDataFormat() const { return FLecternaMsgDataFormat; }
    const QString& DropTextSourceText() const { return FDropTextSourceText; }

public slots:
    // The preset table changed elsewhere (read at start, or by the close step).
    void RefreshDatabaseGrid();

signals:
    // Presets changed here: the run order grid shows their names and must repaint.
    void presetsChanged();

protected:
    void FormActivate() override;
    void FormDeactivate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void SetHints();
    QToolButton* MakeSpeedButton(const char* name, const char* caption, int left);

    void LoadBtnClick();
    void StoreBtnClick();
    void TakeBtnClick();
    void DeleteBtnClick();
    void RetrieveBtnClick();
    void SaveBtnClick();
    void ClearBtnClick();
    void DatabaseGridSelectCell(int row);
    void DatabaseGridKeyDown(QKeyEvent& event);
    void DatabaseGridDblClick();
    void DatabaseGridMouseDown(const QMouseEvent& event, bool onHeaderRow);
    void DatabaseGridMouseUp();

    void DeletePreset();
    void ClearAllPresets();
    void SelectGridRow(int row);
    void PresetsEdited();
    void RepaintDatabaseGrid();

    bool GridViewportEvent(QEvent* event);
    void HeaderViewportEvent(QEvent* event);
    // Called with the detector's answer to input given while it was watching.
    void FollowDragDetection(DragDetection state);
    void DragIdleTimeout();
    void StartPresetDrag();
    std::int64_t Now() const;

    Settings& FValues;
    PresetTable& FPresets;
    DatabaseState& FDatabase;
    PollCycle& FCycle;
    ShowCommands& FCommands;
    StandDisplay& FDisplay;
    const MessageTable& FMessages;
    std::string FDatabaseFolder;
    OperatorPrompt& FPrompt;

    bool FDatabaseScreenActive = false;
    // The file's own place and widths, written back for values the window could not take.
    WindowGeometry FStoredPlace;
    std::array<int, Settings::kDatabaseColumns> FStoredColumnWidths{};

    QFrame* DatabasePanel = nullptr;
    QLineEdit* SavePresetIdData = nullptr;
    QToolButton* LoadBtn = nullptr;
    QToolButton* StoreBtn = nullptr;
    QToolButton* TakeBtn = nullptr;
    QToolButton* DeleteBtn = nullptr;
    QToolButton* RetrieveBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* PrintBtn = nullptr;
    QToolButton* ClearBtn = nullptr;
    QTableView* DatabaseGrid = nullptr;
    DatabaseGridModel* FModel = nullptr;
    DatabaseGridDelegate* FDelegate = nullptr;

    TLecternaMsgDataFormat FLecternaMsgDataFormat;
    QString FDropTextSourceText;
    DragDetector FDragDetector;
    std::unique_ptr<DragClock> FOwnDragClock;
    DragClock& FDragClock;
};

}  // namespace lecterna

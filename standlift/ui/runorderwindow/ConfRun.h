// The run order window, "Run Order": the run order in a grid that presets are dropped onto
// from the database window, reordered by dragging, and the buttons Dup, Del, Clear, Take,
// Print, Retr and Save. The list rules live in runorder/; this window wires them to widgets.
#pragma once

#include <string>

#include "presets/Preset.h"
#include "shell/Settings.h"
#include "widgets/LecternaDragDrop.h"
#include "widgets/ToolWindow.h"

class QDropEvent;
class QToolButton;

namespace lecterna {

class MessageTable;
class OperatorPrompt;
class ShowCommands;
class RunGridDelegate;
class RunGridModel;
class RunGridView;
class RunOrderFile;
struct RunOrderState;

struct ConfRunLinks {
    // RunOrderFileName is read and changed here as it stands; the window's place, size,
    // column width, row count and the entries are read once, at creation.
    Settings& Values;
    RunOrderState& RunOrder;
    RunOrderFile& File;  // remembers the encoding of the file read last
    const PresetTable& Presets;
    ShowCommands& Commands;  // Take
    const MessageTable& Messages;
    std::string RunOrderFolder;  // first folder of the file dialogs
    OperatorPrompt& Prompt;
};

class TConfRunScreen : public TToolWindow {
    Q_OBJECT

public:
    static constexpr int kHelpTopic = 30;
    static constexpr int kDesignClientWidth = 354;
    static constexpr int kDesignClientHeight = 188;

    // Takes the entries from the settings into the run order and makes row 1 current when
    // there are any (else no entry is current), applies place, size, column width and row
    // count, sets the hints and fits the columns. Shows itself when the settings say so.
    explicit TConfRunScreen(ConfRunLinks links, QWidget* parent = nullptr);
    ~TConfRunScreen() override;

    // The window is the active window (the selected block is aqua, else button face).
    bool RunScreenActive() const { return FRunScreenActive; }
    // A button went down on an entry row / the pointer has moved since.
    bool RowPressed() const { return FRowPressed; }
    bool RowDragging() const { return FRowDragging; }

    // Writes place, client size, visibility, column 0 width, row count and the entries back.
    void StoreSettings(Settings& settings) const;

    // "Run Order: " and the current file's name without its last extension.
    void SetRunOrderCaption();
    // Back to column 0; column 1 takes the client width that column 0 leaves.
    void FitRunGridColumns();
    // Column widths as stored: the cell without its grid line.
    int RunColWidth(int column) const;
    void SetRunColWidth(int column, int width);
    // Rows of the grid, title row included.
    int RunGridRowCount() const;

    // The record of the last drop.
    const TLecternaMsgDataFormat& LecternaMsgDataFormat() const { return FLecternaMsgDataFormat; }

public slots:
    // Presets changed elsewhere: redraw, so every row shows its preset's current ID.
    void RefreshRunGrid();
    // The current entry was chosen elsewhere (the remote): the grid's cursor follows.
    void ShowCurrentEntry();

signals:
    // The entries or the current entry changed here.
    void runOrderChanged();

protected:
    void FormActivate() override;
    void FormDeactivate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    QToolButton* MakeSpeedButton(const char* name, const char* caption, int hintMessage, int left);

    void RunGridSelectCell(int column, int row);
    void RunGridSelectionChanged();
    void RunGridMouseDown(int row);
    void RunGridMouseMove();
    void RunGridMouseUp();
    void RunGridKeyUp();
    bool DropTextTargetEvent(QEvent* event, bool onTitleRow);
    void DropTextTargetDrop(QDropEvent& event, bool onTitleRow);

    void RunOrderCopyBtnClick();
    void RunOrderDeleteBtnClick();
    void RunOrderClearBtnClick();
    void RunOrderTakeBtnClick();
    void RunOrderPrintBtnClick();
    void RunOrderRetrieveBtnClick();
    void RunOrderSaveBtnClick();

    // After the list changed: row count := entries + 1, then the grid shows the current
    // cell and the selected block of the run order again.
    void RunOrderListChanged();
    void ShowCurrentCellAndSelection();
    void RedrawRunGrid();

    Settings& FValues;
    RunOrderState& FRunOrder;
    RunOrderFile& FFile;
    const PresetTable& FPresets;
    ShowCommands& FCommands;
    const MessageTable& FMessages;
    std::string FRunOrderFolder;
    OperatorPrompt& FPrompt;

    bool FRunScreenActive = false;
    bool FRowPressed = false;
    bool FRowDragging = false;
    int FCurrentColumn = 0;
    bool FSyncingGrid = false;
    // The file's own place, column 0 width and row count, written back for values the
    // window could not take; the row count only until the list first changes.
    WindowGeometry FStoredPlace;
    int FStoredColumn0Width = 0;
    int FStoredRowCount = 1;
    bool FRowCountFromSettings = true;
    TLecternaMsgDataFormat FLecternaMsgDataFormat;

    QWidget* RunOrderPanel = nullptr;
    QToolButton* RunOrderCopyBtn = nullptr;
    QToolButton* RunOrderDeleteBtn = nullptr;
    QToolButton* RunOrderClearBtn = nullptr;
    QToolButton* RunOrderTakeBtn = nullptr;
    QToolButton* RunOrderPrintBtn = nullptr;
    QToolButton* RunOrderRetrieveBtn = nullptr;
    QToolButton* RunOrderSaveBtn = nullptr;
    RunGridView* RunGrid = nullptr;
    RunGridModel* FModel = nullptr;
    RunGridDelegate* FDelegate = nullptr;
};

// The caption for a run order file: "Run Order: " and the file name without the text
// from its last "." on (a name without "." is used whole).
QString RunOrderCaption(const std::string& runOrderFileName);

}  // namespace lecterna

// The database window: controls, settings, button and grid handlers, and the drag start.
#include "databasewindow/ConfData.h"

#include <QApplication>
#include <QDrag>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "command/ShowCommands.h"
#include "databasewindow/DatabaseGridDelegate.h"
#include "databasewindow/DatabaseGridModel.h"
#include "presets/DatabaseEdits.h"
#include "presets/PresetDatabase.h"
#include "runorder/LecternaMsg.h"
#include "shell/MessageNumbers.h"
#include "shell/MessageTable.h"
#include "shell/OperatorPrompt.h"
#include "shell/SettingLimits.h"
#include "shell/Settings.h"
#include "stands/PollCycle.h"
#include "stands/StandDisplay.h"
#include "text/TextCodec.h"
#include "widgets/ProgramGrid.h"
#include "widgets/SteadyDragClock.h"
#include "widgets/WindowPlace.h"

namespace lecterna {

namespace {

constexpr int kPanelHeight = 41;

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// FDragClock is bound to *FOwnDragClock when no clock is supplied, so FOwnDragClock must stay
// declared before FDragClock for the pointer to exist at that moment. The detector's start
// distance is the platform drag distance on both axes.
TConfDataScreen::TConfDataScreen(ConfDataLinks links, QWidget* parent)
    : TToolWindow(kHelpTopic, parent),
      FValues(links.Values),
      FPresets(links.Presets),
      FDatabase(links.Database),
      FCycle(links.Cycle),
      FCommands(links.Commands),
      FDisplay(links.Display),
      FMessages(links.Messages),
      FDatabaseFolder(std::move(links.DatabaseFolder)),
      FPrompt(links.Prompt),
      FDragDetector(QApplication::startDragDistance(), QApplication::startDragDistance()),
      FOwnDragClock(links.DragTime ? nullptr : std::make_unique<SteadyDragClock>()),
      FDragClock(links.DragTime ? *links.DragTime : *FOwnDragClock) {
    setObjectName(QStringLiteral("ConfDataScreen"));
    // The controls come first because everything below, from column widths to the row selection,
    // works on DatabaseGrid and its model.
    CreateControls();

    // Window creation: place, hints, caption, columns, preset 0 in the target fields.
    FStoredPlace = FValues.DatabaseWindow;
    // The file's raw widths are kept beside what the grid is given, so StoreSettings can tell a
    // width the grid could not take from one the operator changed.
    FStoredColumnWidths = FValues.DatabaseColumnWidths;
    const WindowGeometry& place = FStoredPlace;
    ApplyWindowPlace(*this, place);
    for (int c = 0; c < Settings::kDatabaseColumns; ++c) {
        // Each stored width passes through UsableGridColumnWidth before it reaches the grid;
        // columns 0..8 are set here and column 9 is left to the fit.
        SetDatabaseColWidth(c, UsableGridColumnWidth(FStoredColumnWidths[static_cast<std::size_t>(c)]));
    }
    SetHints();
    SetDatabaseCaption();
    // Run after the widths are set, so the last column takes whatever width columns 0..8 leave.
    FitDatabaseGridColumns();
    // A saved row that is not a preset row (0 or -1) clears the grid's selection instead of
    // selecting it.
    SelectGridRow(FDatabase.DatabaseRow);
    // Index 0 is the first preset, shown in grid row 1.
    LoadPreset(0);

    // Shown last, so the first paint already has its place, widths and selection.
    if (place.Visible) show();
}

// Defined here, where the clock type is complete, so the unique_ptr member can delete a
// SteadyDragClock.
TConfDataScreen::~TConfDataScreen() = default;

// ---- controls -----------------------------------------------------------------------------

QToolButton* TConfDataScreen::MakeSpeedButton(const char* name, const char* caption, int left) {
    // Every button is 38 x 25 at top 8 in the panel; with lefts 40 apart there is a 2-pixel gap,
    // e.g. Load spans x 164 to 201 and Store starts at 204.
    return MakeProgramSpeedButton(DatabasePanel, name, caption, QRect(left, 8, 38, 25));
}

void TConfDataScreen::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    // No margins or spacing, so the panel sits directly on the grid.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stored client size is applied as it is, however small.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    DatabasePanel = new QFrame(this);
    DatabasePanel->setObjectName(QStringLiteral("DatabasePanel"));
    DatabasePanel->setFrameShape(QFrame::Panel);
    DatabasePanel->setFrameShadow(QFrame::Raised);
    // Tall enough for the buttons, which end at y 33.
    DatabasePanel->setFixedHeight(kPanelHeight);
    layout->addWidget(DatabasePanel);

    SavePresetIdData = new QLineEdit(DatabasePanel);
    SavePresetIdData->setObjectName(QStringLiteral("SavePresetIdData"));
    // The name field spans x 8 to 160, just left of the Load button at 164.
    SavePresetIdData->setGeometry(8, 8, 153, 24);

    LoadBtn = MakeSpeedButton("LoadBtn", "Load", 164);
    StoreBtn = MakeSpeedButton("StoreBtn", "Store", 204);
    TakeBtn = MakeSpeedButton("TakeBtn", "Take", 244);
    DeleteBtn = MakeSpeedButton("DeleteBtn", "Del", 284);
    // Del ends at x 321, so Retr at 336 leaves a 14-pixel gap between the preset buttons and the
    // file buttons.
    RetrieveBtn = MakeSpeedButton("RetrieveBtn", "Retr", 336);
    SaveBtn = MakeSpeedButton("SaveBtn", "Save", 376);
    PrintBtn = MakeSpeedButton("PrintBtn", "Print", 416);
    ClearBtn = MakeSpeedButton("ClearBtn", "Clear", 456);
    connect(LoadBtn, &QToolButton::clicked, this, &TConfDataScreen::LoadBtnClick);
    connect(StoreBtn, &QToolButton::clicked, this, &TConfDataScreen::StoreBtnClick);
    connect(TakeBtn, &QToolButton::clicked, this, &TConfDataScreen::TakeBtnClick);
    connect(DeleteBtn, &QToolButton::clicked, this, &TConfDataScreen::DeleteBtnClick);
    connect(RetrieveBtn, &QToolButton::clicked, this, &TConfDataScreen::RetrieveBtnClick);
    connect(SaveBtn, &QToolButton::clicked, this, &TConfDataScreen::SaveBtnClick);
    // Print only emits printRequested; the printing is done wherever that signal is connected.
    connect(PrintBtn, &QToolButton::clicked, this, &TConfDataScreen::printRequested);
    connect(ClearBtn, &QToolButton::clicked, this, &TConfDataScreen::ClearBtnClick);

    DatabaseGrid = new QTableView(this);
    DatabaseGrid->setObjectName(QStringLiteral("DatabaseGrid"));
    // Row 0 of the model is the header row: the header view shows it, fixed above the
    // scrolling presets and with the column edges to resize, so the view hides it.
    DatabaseGrid->setHorizontalHeader(new ProgramGridTitle(ProgramGridTitle::GridLines::PaletteMid, DatabaseGrid));
    // The model reads FPresets directly, so after a change it only needs to be told, through
    // PresetsChanged.
    FModel = new DatabaseGridModel(FPresets, this);
    DatabaseGrid->setModel(FModel);
    DatabaseGrid->setRowHidden(0, true);
    // The delegate holds references to the row and the active flag, not copies, so a repaint is
    // enough to show a new selected row or active state.
    FDelegate = new DatabaseGridDelegate(FDatabase.DatabaseRow, FDatabaseScreenActive, this);
    DatabaseGrid->setItemDelegate(FDelegate);
    DatabaseGrid->setFont(ProgramGridFont());
    SetUpProgramGridView(*DatabaseGrid);
    DatabaseGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time: the selection stands for the single DatabaseRow.
    DatabaseGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DatabaseGrid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(DatabaseGrid, 1);

    // Keyboard moves and SelectGridRow both change the current index, so DatabaseRow follows the
    // grid either way.
    connect(DatabaseGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) DatabaseGridSelectCell(current.row());
            });
    connect(DatabaseGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical) {
        // Column 9 is the one the fit resizes, so skipping it keeps the fit from setting itself
        // off again.
        if (logical != kFittedColumn) FitDatabaseGridColumns();
    });
    // Keys and focus come from the grid, mouse input from its viewport and from the header's
    // viewport; see eventFilter.
    DatabaseGrid->installEventFilter(this);
    DatabaseGrid->viewport()->installEventFilter(this);
    DatabaseGrid->horizontalHeader()->viewport()->installEventFilter(this);
}

void TConfDataScreen::SetHints() {
    const std::pair<QToolButton*, int> hints[] = {
        {LoadBtn, msg::kDatabaseLoadHint},         {StoreBtn, msg::kDatabaseStoreHint},
        {TakeBtn, msg::kDatabaseTakeHint},         {DeleteBtn, msg::kDeletePreset},
        {RetrieveBtn, msg::kDatabaseRetrieveHint}, {SaveBtn, msg::kDatabaseSaveHint},
        {PrintBtn, msg::kDatabasePrintHint},       {ClearBtn, msg::kClearDatabase}};
    // Delete and Clear show the same messages their confirmation questions start with.
    for (const auto& [button, number] : hints) button->setToolTip(FromUtf8(FMessages[number]));
}

void TConfDataScreen::SetDatabaseCaption() { setWindowTitle(FromUtf8(DatabaseCaption(FValues.DatabaseFileName))); }

int TConfDataScreen::DatabaseColWidth(int column) const { return ProgramGridColWidth(*DatabaseGrid, column); }

void TConfDataScreen::SetDatabaseColWidth(int column, int width) {
    SetProgramGridColWidth(*DatabaseGrid, column, width);
}

void TConfDataScreen::FitDatabaseGridColumns() {
    FitColumnsOnce([this] { FitProgramGridLastColumn(*DatabaseGrid, kFittedColumn); });
}

// Columns are written through WrittenBack with the file's value, the width the window derived from
// it and the width the grid has now.
void TConfDataScreen::StoreSettings(Settings& settings) const {
    settings.DatabaseWindow = WindowPlaceToStore(*this, FStoredPlace);
    for (int c = 0; c < Settings::kDatabaseColumns; ++c) {
        const int stored = FStoredColumnWidths[static_cast<std::size_t>(c)];
        settings.DatabaseColumnWidths[static_cast<std::size_t>(c)] =
            WrittenBack(stored, UsableGridColumnWidth(stored), DatabaseColWidth(c));
    }
}

// ---- window events ------------------------------------------------------------------------

void TConfDataScreen::FormActivate() {
    // The delegate reads this flag at paint time; the repaint switches the selected row's fill.
    FDatabaseScreenActive = true;
    RepaintDatabaseGrid();
}

void TConfDataScreen::FormDeactivate() {
    FDatabaseScreenActive = false;
    // Losing the window is losing the pointer capture of a pending drag.
    if (FDragDetector.Watching()) FollowDragDetection(FDragDetector.Cancel());
    RepaintDatabaseGrid();
}

void TConfDataScreen::showEvent(QShowEvent* event) {
    TToolWindow::showEvent(event);
    // The viewport's width is only final once the window is shown, so the last column is refitted
    // here.
    FitDatabaseGridColumns();
}

void TConfDataScreen::RepaintDatabaseGrid() { DatabaseGrid->viewport()->update(); }

void TConfDataScreen::RefreshDatabaseGrid() {
    FModel->PresetsChanged();
    RepaintDatabaseGrid();
}

void TConfDataScreen::PresetsEdited() {
    RefreshDatabaseGrid();
    emit presetsChanged();
}

// ---- operations ---------------------------------------------------------------------------

void TConfDataScreen::LoadPreset(int i) {
    // i is a 0-based preset index; a header row or no row passed in as DatabaseRow - 1 gives 0 - 1
    // = -1 or -1 - 1 = -2 and is ignored.
    if (i < 0 || i >= kPresetCount) return;
    const TPreset& preset = FPresets[static_cast<std::size_t>(i)];
    LoadPresetLevels(preset, FCycle.Stands());
    // Each of the kPresetHeightCount Level panels is redrawn from the levels just loaded.
    for (int k = 0; k < kPresetHeightCount; ++k) FDisplay.ShowLevelText(k);
    SavePresetIdData->setText(QString::fromStdU16String(preset.ID));
}

void TConfDataScreen::ShowDatabaseSelection() {
    const int row = FDatabase.DatabaseRow;
    if (!IsPresetRow(row)) return;
    // Grid row r holds preset r - 1, e.g. row 1 is FPresets[0].
    SavePresetIdData->setText(QString::fromStdU16String(FPresets[static_cast<std::size_t>(row - 1)].ID));
    // The grid's own cursor follows, so the keyboard goes on from the row shown.
    SelectGridRow(row);
    // PositionAtTop brings the row to the top of the grid, not merely into view.
    DatabaseGrid->scrollTo(FModel->index(row, 0), QAbstractItemView::PositionAtTop);
    RepaintDatabaseGrid();
}

void TConfDataScreen::SelectGridRow(int row) {
    if (IsPresetRow(row)) {
        DatabaseGrid->setCurrentIndex(FModel->index(row, 0));
    } else {
        DatabaseGrid->selectionModel()->clear();
    }
}

// ---- buttons ------------------------------------------------------------------------------

void TConfDataScreen::LoadBtnClick() {
    if (!IsPresetRow(FDatabase.DatabaseRow)) return;
    // Unlike a double-click, which only fills the Level panels, Load moves the stands' targets
    // through the poll cycle.
    LoadPresetTargets(FPresets[static_cast<std::size_t>(FDatabase.DatabaseRow - 1)], FCycle);
}

void TConfDataScreen::StoreBtnClick() {
    // The row asked about is the row stored, whatever happens while the question is open.
    const int row = FDatabase.DatabaseRow;
    if (!IsPresetRow(row)) return;
    // The question ends with the row number, e.g. row 12 gives "<message> 12?"; a refusal leaves
    // the preset unchanged.
    if (!FPrompt.Confirm(FMessages[msg::kStorePresetQuestion] + " " + std::to_string(row) + "?")) return;
    // The heights come from the stands, read as DatabaseFromTarget says, and the name is whatever
    // the name field holds when the answer comes.
    StorePreset(FPresets[static_cast<std::size_t>(row - 1)], FCycle.Stands(), FValues.DatabaseFromTarget,
                SavePresetIdData->text().toStdU16String());
    PresetsEdited();
}

// The next poll step takes the row selected then.
void TConfDataScreen::TakeBtnClick() { FCommands.TakeSelectedPreset(CommandSource::Operator); }

void TConfDataScreen::DeleteBtnClick() { DeletePreset(); }

void TConfDataScreen::DeletePreset() {
    const int row = FDatabase.DatabaseRow;
    if (!IsPresetRow(row)) return;
    TPreset& preset = FPresets[static_cast<std::size_t>(row - 1)];
    // The question names both the row and the preset's current ID, converted from UTF-16 for the
    // message.
    if (!FPrompt.Confirm(FMessages[msg::kDeletePreset] + " " + std::to_string(row) + " " + Utf16ToUtf8(preset.ID) +
                         "?")) {
        return;
    }
    // The preset is reset to a default TPreset; the row stays selected and the name field shows
    // its now empty ID.
    preset = TPreset{};
    SavePresetIdData->setText(QString::fromStdU16String(preset.ID));
    PresetsEdited();
}

// Reached only through the Delete key; unlike the Clear button it also moves the selection to the
// first preset row and empties the name field.
void TConfDataScreen::ClearAllPresets() {
    if (!FPrompt.Confirm(FMessages[msg::kEraseAllPresetsQuestion] + "?")) return;
    ClearDatabase(FPresets);
    FDatabase.DatabaseRow = kFirstPresetRow;
    SelectGridRow(FDatabase.DatabaseRow);
    SavePresetIdData->setText(QString::fromStdU16String(kEmptyPresetId));
    PresetsEdited();
}

void TConfDataScreen::ClearBtnClick() {
    // The Clear button empties the table but leaves the selected row and the name field as they
    // are.
    if (!FPrompt.Confirm(FMessages[msg::kClearDatabase] + "?")) return;
    ClearDatabase(FPresets);
    PresetsEdited();
}

void TConfDataScreen::RetrieveBtnClick() {
    FileDialogRequest request;
    request.InitialFolder = FDatabaseFolder;
    const auto path = FPrompt.OpenFile(request);
    // An empty result means the dialog was cancelled; nothing changes.
    if (!path) return;
    // The name and caption change before the read, so even a failed or missing file becomes the
    // window's database file.
    FValues.DatabaseFileName = *path;
    SetDatabaseCaption();
    // A name that does not exist empties the table and is kept for the next save.
    RetrieveDatabase(FPresets, FValues.DatabaseFileName);
    PresetsEdited();
}

void TConfDataScreen::SaveBtnClick() {
    FileDialogRequest request;
    request.InitialFolder = FDatabaseFolder;
    request.InitialFileName = FValues.DatabaseFileName;
    // The save dialog raises no overwrite question for an existing file.
    request.ConfirmOverwrite = false;
    const auto path = FPrompt.SaveFile(request);
    if (!path) return;
    // A failed save is shown, and the window goes on naming the file it last had.
    if (!SaveDatabase(FPresets, *path)) {
        FPrompt.ShowError(UnableToWriteMessage(*path));
        return;
    }
    // Only a save that succeeded renames the window's database.
    FValues.DatabaseFileName = *path;
    SetDatabaseCaption();
}

// ---- grid ---------------------------------------------------------------------------------

void TConfDataScreen::DatabaseGridSelectCell(int row) {
    // DatabaseRow takes any row, even 0 or -1; only a preset row updates the name field.
    FDatabase.DatabaseRow = row;
    if (IsPresetRow(row)) {
        SavePresetIdData->setText(QString::fromStdU16String(FPresets[static_cast<std::size_t>(row - 1)].ID));
    }
    RepaintDatabaseGrid();
}

void TConfDataScreen::DatabaseGridKeyDown(QKeyEvent& event) {
    const Qt::KeyboardModifiers held = event.modifiers();
    // Called only for the Delete key; the Shift, Ctrl and Alt state decides between deleting one
    // preset, clearing all and nothing.
    switch (ClassifyDeleteKey(held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier),
                              held.testFlag(Qt::AltModifier))) {
    case DeleteKeyAction::DeletePreset:
        DeletePreset();
        break;
    case DeleteKeyAction::ClearAll:
        ClearAllPresets();
        break;
    case DeleteKeyAction::Nothing:
        break;
    }
}

// Row r loads preset r - 1; the header row and no row give indexes LoadPreset ignores.
void TConfDataScreen::DatabaseGridDblClick() { LoadPreset(FDatabase.DatabaseRow - 1); }

void TConfDataScreen::DatabaseGridMouseDown(const QMouseEvent& event, bool onHeaderRow) {
    if (event.button() == Qt::LeftButton) {
        // A press on the header row selects row 0, which counts as no preset.
        int row = 0;
        if (!onHeaderRow) {
            const QPoint at = event.position().toPoint();
            const int r = DatabaseGrid->rowAt(at.y());
            // A press outside every cell, e.g. below the last row where rowAt gives -1 or past the
            // last column, gives -1, no row.
            row = (r < 0 || DatabaseGrid->columnAt(at.x()) < 0) ? -1 : r;
        }
        // SelectGridRow runs first; row 0 or -1 clears the selection, so DatabaseRow is set here
        // as well.
        SelectGridRow(row);
        FDatabase.DatabaseRow = row;
        RepaintDatabaseGrid();
    }
    const Qt::MouseButtons down = event.buttons();
    const QPoint at = event.position().toPoint();
    // Every press, of any button, goes to the detector with the buttons held, which decides
    // whether to begin watching for a drag.
    FollowDragDetection(
        FDragDetector.Press({at.x(), at.y()}, down.testFlag(Qt::LeftButton), down.testFlag(Qt::RightButton), Now()));
}

// After a header edge has been dragged, the last column is fitted again.
void TConfDataScreen::DatabaseGridMouseUp() { FitDatabaseGridColumns(); }

// ---- mouse and keys in the grid, drag start -----------------------------------------------

bool TConfDataScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DatabaseGrid->viewport()) return GridViewportEvent(event);
    if (watched == DatabaseGrid->horizontalHeader()->viewport()) {
        HeaderViewportEvent(event);
        return false;  // the header still sizes its columns
    }
    if (watched == DatabaseGrid) {
        if (event->type() == QEvent::KeyPress) {
            auto& key = static_cast<QKeyEvent&>(*event);
            // Any key ends or changes a watched press; Escape is flagged apart from the rest.
            if (FDragDetector.Watching()) FollowDragDetection(FDragDetector.Key(key.key() == Qt::Key_Escape, Now()));
            if (key.key() == Qt::Key_Delete) {
                DatabaseGridKeyDown(key);
                // Consumed so the grid's own key handling never sees Delete.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && FDragDetector.Watching()) {
            FollowDragDetection(FDragDetector.Cancel());
        }
    }
    // All other events are handled as the base window decides.
    return TToolWindow::eventFilter(watched, event);
}

// The grid's mouse handling is this window's: only the primary button moves the
// selection, and while a press is watched for a drag the grid sees none of its input.
bool TConfDataScreen::GridViewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        if (FDragDetector.Watching()) {
            FollowDragDetection(FDragDetector.ButtonChange());
            // A second button while a press is watched goes only to the detector, and the grid
            // does not react.
            return true;
        }
        // The grid never receives the press, so it is given the focus here to keep its keyboard
        // cursor working.
        DatabaseGrid->setFocus(Qt::MouseFocusReason);
        // A left double-click loads the row already selected by the first click, then runs as a
        // normal press.
        if (event->type() == QEvent::MouseButtonDblClick && mouse.button() == Qt::LeftButton) DatabaseGridDblClick();
        DatabaseGridMouseDown(mouse, false);
        return true;
    }
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        if (FDragDetector.Watching()) {
            const QPoint at = mouse.position().toPoint();
            FollowDragDetection(FDragDetector.Move({at.x(), at.y()}, Now()));
        }
        // Moves with a button held are kept from the grid, so it neither drags a selection nor
        // scrolls; bare moves pass through.
        return mouse.buttons() != Qt::NoButton;
    }
    case QEvent::MouseButtonRelease:
        if (FDragDetector.Watching()) FollowDragDetection(FDragDetector.ButtonChange());
        DatabaseGridMouseUp();
        return true;
    case QEvent::Resize:
        // A new client width goes to the last column.
        FitDatabaseGridColumns();
        return false;
    default:
        return false;
    }
}

void TConfDataScreen::HeaderViewportEvent(QEvent* event) {
    switch (event->type()) {
    // Header presses are watched and followed like grid presses but not consumed, as the caller
    // returns false.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (FDragDetector.Watching()) {
            FollowDragDetection(FDragDetector.ButtonChange());
        } else {
            DatabaseGridMouseDown(static_cast<const QMouseEvent&>(*event), true);
        }
        break;
    case QEvent::MouseMove:
        if (FDragDetector.Watching()) {
            const QPoint at = static_cast<const QMouseEvent&>(*event).position().toPoint();
            FollowDragDetection(FDragDetector.Move({at.x(), at.y()}, Now()));
        }
        break;
    case QEvent::MouseButtonRelease:
        if (FDragDetector.Watching()) FollowDragDetection(FDragDetector.ButtonChange());
        DatabaseGridMouseUp();
        break;
    default:
        break;
    }
}

// Acts on the state the detector reached by the input just given to it.
void TConfDataScreen::FollowDragDetection(DragDetection state) {
    switch (state) {
    case DragDetection::Watching:
        // Each answer while watching moves the single wake to the detector's new idle deadline,
        // replacing the one before.
        FDragClock.WakeAt(FDragDetector.IdleDeadline(), [this] { DragIdleTimeout(); });
        break;
    case DragDetection::DragBegins:
        FDragClock.CancelWake();
        // The wake is dropped first because exec in StartPresetDrag runs until the drop.
        StartPresetDrag();
        break;
    case DragDetection::Idle:
    case DragDetection::NoDrag:
        FDragClock.CancelWake();
        break;
    }
}

// Milliseconds from the supplied clock when one was given, otherwise from the window's own steady
// clock.
std::int64_t TConfDataScreen::Now() const { return FDragClock.NowMs(); }

void TConfDataScreen::DragIdleTimeout() {
    // A wake that arrives after the detector stopped watching does nothing.
    if (FDragDetector.Watching()) FollowDragDetection(FDragDetector.Tick(Now()));
}

void TConfDataScreen::StartPresetDrag() {
    // A drag needs a preset row; from the header or outside the rows nothing is dragged.
    if (!IsPresetRow(FDatabase.DatabaseRow)) return;
    const int index = FDatabase.DatabaseRow - 1;
    const TPreset& preset = FPresets[static_cast<std::size_t>(index)];
    FDropTextSourceText = QString::fromStdU16String(LecternaDragText(preset));
    // The record carries the 0-based preset index, e.g. 4 for grid row 5.
    FLecternaMsgDataFormat.SetLecternaMsg(MakeLecternaMsg(preset, index));

    auto* mime = new QMimeData;
    mime->setText(FDropTextSourceText);
    FLecternaMsgDataFormat.AssignTo(*mime);
    // Qt deletes the drag object once the drag is over; the outcome is not used.
    auto* drag = new QDrag(DatabaseGrid->viewport());
    drag->setMimeData(mime);
    // Copy only: the preset stays in the table whatever the drop target does.
    drag->exec(Qt::CopyAction);
}

}  // namespace lecterna

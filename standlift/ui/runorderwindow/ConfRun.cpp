// The run order window: creation from the settings, the grid's handlers, the drop target
// and the seven buttons. Every change of the list goes through runorder/RunOrder.
#include "runorderwindow/ConfRun.h"

#include "command/ShowCommands.h"
#include "runorder/RunOrder.h"
#include "runorder/RunOrderFile.h"
#include "runorderwindow/RunGridDelegate.h"
#include "runorderwindow/RunGridModel.h"
#include "runorderwindow/RunGridView.h"
#include "shell/MessageNumbers.h"
#include "shell/MessageTable.h"
#include "shell/OperatorPrompt.h"
#include "shell/SettingLimits.h"
#include "shell/Settings.h"
#include "widgets/ProgramGrid.h"
#include "widgets/WindowPlace.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lecterna {
namespace {

// Pixel sizes of the button panel and its buttons. CreateControls places the seven buttons 48
// pixels apart from x = 8, each 41 wide, so 7 pixels lie between them.
constexpr int kPanelHeight = 33;
constexpr int kButtonWidth = 41;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = 4;

const QString kDesignCaption = QStringLiteral("Run Order");

// Entries arrive only as copies (or links) of a preset; a move would take it from the database.
bool OffersCopyOrLink(const QDropEvent& event) {
    // A drag that offers only Move has neither bit and is refused.
    return (event.possibleActions() & (Qt::CopyAction | Qt::LinkAction)) != Qt::IgnoreAction;
}

// Keeps a proposed Copy or Link; any other proposal, such as Move, becomes Copy, or Link when Copy
// is not offered. Both callers check OffersCopyOrLink first, so the action set here is one the
// source allows.
void AcceptCopyOrLink(QDropEvent& event) {
    const Qt::DropAction proposed = event.proposedAction();
    if (proposed == Qt::CopyAction || proposed == Qt::LinkAction) {
        event.acceptProposedAction();
        return;
    }
    event.setDropAction(event.possibleActions().testFlag(Qt::CopyAction) ? Qt::CopyAction : Qt::LinkAction);
    event.accept();
}

}  // namespace

// Takes the text after the last '/' and cuts it at its last '.': "shows/gala.final.ro" gives
// "gala.final" and the caption "Run Order: gala.final".
QString RunOrderCaption(const std::string& runOrderFileName) {
    const std::size_t slash = runOrderFileName.find_last_of('/');
    std::string name = slash == std::string::npos ? runOrderFileName : runOrderFileName.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return kDesignCaption + QStringLiteral(": ") + QString::fromStdString(name);
}

TConfRunScreen::TConfRunScreen(ConfRunLinks links, QWidget* parent)
    : TToolWindow(kHelpTopic, parent),
      FValues(links.Values),
      FRunOrder(links.RunOrder),
      FFile(links.File),
      FPresets(links.Presets),
      FCommands(links.Commands),
      FMessages(links.Messages),
      FRunOrderFolder(std::move(links.RunOrderFolder)),
      FPrompt(links.Prompt) {
    setObjectName(QStringLiteral("TConfRunScreen"));
    setWindowTitle(kDesignCaption);
    resize(kDesignClientWidth, kDesignClientHeight);
    CreateControls();

    // The stored place and client size.
    FStoredPlace = FValues.RunWindow;
    FStoredColumn0Width = FValues.RunColumn0Width;
    FStoredRowCount = FValues.RunRowCount;
    const WindowGeometry& place = FStoredPlace;
    ApplyWindowPlace(*this, place);

    // The entries; row 1 is current when there are any.
    FRunOrder.RunOrderList = FValues.RunOrderList;
    FRunOrder.RunOrderPosition = FRunOrder.RunOrderList.empty() ? -1 : 1;
    // The selected block starts as column 0, row 1 alone.
    FRunOrder.Selection = RunOrderSelection{0, 1, 1};

    // The stored row count stands until the list first changes.
    FModel->SetRunGridRowCount(UsableRunGridRowCount(FStoredRowCount, FRunOrder.RunOrderList.size()));
    SetRunColWidth(0, UsableGridColumnWidth(FStoredColumn0Width));
    // FSyncingGrid is set inside this call, so the grid's current and selection signals do not
    // overwrite the position and block just set.
    ShowCurrentCellAndSelection();
    FRowPressed = false;
    FRowDragging = false;
    FitRunGridColumns();

    if (place.Visible) show();
}

TConfRunScreen::~TConfRunScreen() = default;

void TConfRunScreen::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    RunOrderPanel = new QWidget(this);
    RunOrderPanel->setObjectName(QStringLiteral("RunOrderPanel"));
    // The panel holds only the buttons, which are placed by absolute rectangles and not by a
    // layout; its fixed height leaves the rest to the grid.
    RunOrderPanel->setFixedHeight(kPanelHeight);
    layout->addWidget(RunOrderPanel);

    RunOrderCopyBtn = MakeSpeedButton("RunOrderCopyBtn", "Dup", msg::kRunOrderDupHint, 8);
    RunOrderDeleteBtn = MakeSpeedButton("RunOrderDeleteBtn", "Del", msg::kRunOrderDeleteHint, 56);
    RunOrderClearBtn = MakeSpeedButton("RunOrderClearBtn", "Clear", msg::kRunOrderClearHint, 104);
    RunOrderTakeBtn = MakeSpeedButton("RunOrderTakeBtn", "Take", msg::kRunOrderTakeHint, 152);
    RunOrderPrintBtn = MakeSpeedButton("RunOrderPrintBtn", "Print", msg::kRunOrderPrintHint, 200);
    RunOrderRetrieveBtn = MakeSpeedButton("RunOrderRetrieveBtn", "Retr", msg::kRunOrderRetrieveHint, 248);
    RunOrderSaveBtn = MakeSpeedButton("RunOrderSaveBtn", "Save", msg::kRunOrderSaveHint, 296);
    connect(RunOrderCopyBtn, &QToolButton::clicked, this, &TConfRunScreen::RunOrderCopyBtnClick);
    connect(RunOrderDeleteBtn, &QToolButton::clicked, this, &TConfRunScreen::RunOrderDeleteBtnClick);
    connect(RunOrderClearBtn, &QToolButton::clicked, this, &TConfRunScreen::RunOrderClearBtnClick);
    connect(RunOrderTakeBtn, &QToolButton::clicked, this, &TConfRunScreen::RunOrderTakeBtnClick);
    connect(RunOrderPrintBtn, &QToolButton::clicked, this, &TConfRunScreen::RunOrderPrintBtnClick);
    connect(RunOrderRetrieveBtn, &QToolButton::clicked, this, &TConfRunScreen::RunOrderRetrieveBtnClick);
    connect(RunOrderSaveBtn, &QToolButton::clicked, this, &TConfRunScreen::RunOrderSaveBtnClick);

    RunGrid = new RunGridView(this);
    RunGrid->setObjectName(QStringLiteral("RunGrid"));
    // Model and delegate work on the same run order as this window and are children of the grid,
    // which deletes them.
    FModel = new RunGridModel(FRunOrder, FPresets, RunGrid);
    FDelegate = new RunGridDelegate(FRunOrder, FRunScreenActive, RunGrid);
    RunGrid->setModel(FModel);
    RunGrid->setItemDelegate(FDelegate);
    RunGrid->setFont(ProgramGridFont());
    // Row 0 is the title row; the header shows it, fixed above the entries.
    RunGrid->setRowHidden(0, true);
    QHeaderView* title = RunGrid->horizontalHeader();
    // Only column 0 follows the operator's dragging; column 1 is sized by code.
    title->setSectionResizeMode(0, QHeaderView::Interactive);
    title->setSectionResizeMode(1, QHeaderView::Fixed);
    layout->addWidget(RunGrid, 1);
    setFocusProxy(RunGrid);

    // DropTextTarget: the grid's cells and its title row take the drops.
    RunGrid->viewport()->setAcceptDrops(true);
    RunGrid->viewport()->installEventFilter(this);
    title->viewport()->setAcceptDrops(true);
    title->viewport()->installEventFilter(this);

    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        // The same settings as above, made again after every model reset so they hold for the new
        // rows.
        RunGrid->setRowHidden(0, true);
        RunGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
        RunGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    });
    connect(RunGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // Moves made by ShowCurrentCellAndSelection are skipped, so only the operator's moves
        // reach the run order.
        if (!FSyncingGrid && current.isValid()) RunGridSelectCell(current.column(), current.row());
    });
    connect(RunGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { RunGridSelectionChanged(); });
    connect(title, &QHeaderView::sectionResized, this, [this](int logical) {
        // Only a change of column 0 refits; column 1 follows from it.
        if (logical == 0) FitRunGridColumns();
    });
    connect(RunGrid, &RunGridView::gridMouseDown, this, &TConfRunScreen::RunGridMouseDown);
    connect(RunGrid, &RunGridView::gridMouseMove, this, &TConfRunScreen::RunGridMouseMove);
    connect(RunGrid, &RunGridView::gridMouseUp, this, &TConfRunScreen::RunGridMouseUp);
    connect(RunGrid, &RunGridView::gridKeyUp, this, &TConfRunScreen::RunGridKeyUp);
    // The Delete key goes through the same check and question as Del; Enter and a double click
    // take the entry as Take does.
    connect(RunGrid, &RunGridView::gridDeleteKey, this, &TConfRunScreen::RunOrderDeleteBtnClick);
    connect(RunGrid, &RunGridView::gridEnterKey, this, &TConfRunScreen::RunOrderTakeBtnClick);
    connect(RunGrid, &RunGridView::gridDoubleClick, this, &TConfRunScreen::RunOrderTakeBtnClick);
}

// The grid keeps the keyboard, so Enter and Delete always act on the run order.
QToolButton* TConfRunScreen::MakeSpeedButton(const char* name, const char* caption, int hintMessage, int left) {
    // `left` is the button's x in the panel; top, width and height are the same for all seven.
    QToolButton* button =
        MakeProgramSpeedButton(RunOrderPanel, name, caption, QRect(left, kButtonTop, kButtonWidth, kButtonHeight));
    button->setToolTip(QString::fromStdString(FMessages[hintMessage]));
    return button;
}

// ---- settings -----------------------------------------------------------------------------

void TConfRunScreen::StoreSettings(Settings& settings) const {
    settings.RunWindow = WindowPlaceToStore(*this, FStoredPlace);
    settings.RunColumn0Width =
        WrittenBack(FStoredColumn0Width, UsableGridColumnWidth(FStoredColumn0Width), RunColWidth(0));
    // Until the list first changes, the row count is written back as it was read; from then on it
    // is the grid's own.
    settings.RunRowCount = FRowCountFromSettings ? FStoredRowCount : RunGridRowCount();
    settings.RunOrderList = FRunOrder.RunOrderList;
}

// ---- grid ---------------------------------------------------------------------------------

int TConfRunScreen::RunColWidth(int column) const { return ProgramGridColWidth(*RunGrid, column); }

void TConfRunScreen::SetRunColWidth(int column, int width) { SetProgramGridColWidth(*RunGrid, column, width); }

int TConfRunScreen::RunGridRowCount() const { return FModel->RunGridRowCount(); }

void TConfRunScreen::FitRunGridColumns() {
    // Only column 1, the last, is refitted; column 0 keeps the width the operator gave it.
    FitColumnsOnce([this] { FitProgramGridLastColumn(*RunGrid, 1); });
}

void TConfRunScreen::RefreshRunGrid() { RedrawRunGrid(); }

void TConfRunScreen::RedrawRunGrid() {
    FModel->Redraw();
    RunGrid->viewport()->update();
}

void TConfRunScreen::RunOrderListChanged() {
    // From now on StoreSettings writes the grid's row count, no longer the stored one.
    FRowCountFromSettings = false;
    FModel->SetRunGridRowCount(RunOrderGridRowCount(FRunOrder));
    ShowCurrentCellAndSelection();
    RedrawRunGrid();
    emit runOrderChanged();
}

void TConfRunScreen::ShowCurrentEntry() {
    ShowCurrentCellAndSelection();
    // Scrolls only when RunOrderDesignatesEntry says an entry is current; the cell and block are
    // shown either way.
    if (RunOrderDesignatesEntry(FRunOrder))
        RunGrid->scrollTo(FModel->index(FRunOrder.RunOrderPosition, FCurrentColumn));
    RedrawRunGrid();
}

// The grid follows the run order: its current cell is RunOrderPosition (where that row
// exists) and its selection is the run order's selected block.
void TConfRunScreen::ShowCurrentCellAndSelection() {
    // While this is set, the grid's current and selection signals leave the run order alone, so
    // showing it does not feed back into it.
    FSyncingGrid = true;
    const int rows = FModel->RunGridRowCount();
    QItemSelectionModel* selection = RunGrid->selectionModel();
    const int position = FRunOrder.RunOrderPosition;
    // Row 0 is the hidden title row. A position below 1 (none current) or past the grid's rows
    // leaves the grid's current cell where it is.
    if (position >= 1 && position < rows) {
        selection->setCurrentIndex(FModel->index(position, FCurrentColumn), QItemSelectionModel::NoUpdate);
    }
    const RunOrderSelection& block = FRunOrder.Selection;
    // The block may run either way and is clipped to the entry rows: FirstRow 5 and LastRow 2 in a
    // grid of 4 rows give rows 2 to 3.
    const int first = std::max(std::min(block.FirstRow, block.LastRow), 1);
    const int last = std::min(std::max(block.FirstRow, block.LastRow), rows - 1);
    const int column = std::clamp(block.Column, 0, RunGridModel::kColumnCount - 1);
    if (first <= last) {
        selection->select(QItemSelection(FModel->index(first, column), FModel->index(last, column)),
                          QItemSelectionModel::ClearAndSelect);
    } else {
        // No part of the block lies in the grid, for example a block on row 1 when the grid has
        // only its title row.
        selection->clearSelection();
    }
    RunGrid->SetBlockSelection(FCurrentColumn == 0);
    FSyncingGrid = false;
}

void TConfRunScreen::RunGridSelectCell(int column, int row) {
    FCurrentColumn = column;
    RunGrid->SetBlockSelection(column == 0);
    // FRowDragging says whether the pointer has moved with the button down since the press on an
    // entry row.
    SelectRunOrderCell(FRunOrder, row, FRowDragging);
    RedrawRunGrid();
    emit runOrderChanged();
}

// The run order's block follows what the operator selected in the grid.
void TConfRunScreen::RunGridSelectionChanged() {
    if (FSyncingGrid) return;
    const QModelIndexList cells = RunGrid->selectionModel()->selectedIndexes();
    if (cells.isEmpty()) return;
    // The block is the span of the selected rows in the leftmost selected column: cells in rows 3
    // and 5 of column 1 give {1, 3, 5}.
    int first = cells.front().row();
    int last = first;
    int column = cells.front().column();
    for (const QModelIndex& cell : cells) {
        first = std::min(first, cell.row());
        last = std::max(last, cell.row());
        column = std::min(column, cell.column());
    }
    FRunOrder.Selection = RunOrderSelection{column, first, last};
    RunGrid->viewport()->update();
}

// A press on the title row or outside the rows (a row below 1) starts no row drag.
void TConfRunScreen::RunGridMouseDown(int row) { FRowPressed = row >= 1; }

void TConfRunScreen::RunGridMouseMove() {
    // A move counts as dragging only after a press on an entry row.
    if (FRowPressed) FRowDragging = true;
}

void TConfRunScreen::RunGridMouseUp() {
    FRowPressed = false;
    FRowDragging = false;
    // The button is up: the drag ends and the columns are fitted again.
    FitRunGridColumns();
}

void TConfRunScreen::RunGridKeyUp() { FitRunGridColumns(); }

// ---- drop target --------------------------------------------------------------------------

bool TConfRunScreen::DropTextTargetEvent(QEvent* event, bool onTitleRow) {
    // Every drag event is answered here and returns true, so the grid's own drag handling never
    // sees it; other events go on.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto& drag = static_cast<QDragMoveEvent&>(*event);
        // Accepted only for a record in the LecternaMsg format that may be copied or linked.
        if (HasLecternaMsg(drag.mimeData()) && OffersCopyOrLink(drag)) {
            AcceptCopyOrLink(drag);
        } else {
            drag.ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop:
        DropTextTargetDrop(static_cast<QDropEvent&>(*event), onTitleRow);
        return true;
    default:
        return false;
    }
}

void TConfRunScreen::DropTextTargetDrop(QDropEvent& event, bool onTitleRow) {
    // Assign reads the dropped record into FLecternaMsgDataFormat. When it fails, or the drop
    // offers neither copy nor link, the drop is refused and the list stays as it is.
    if (!OffersCopyOrLink(event) || !FLecternaMsgDataFormat.Assign(*event.mimeData())) {
        event.ignore();
        return;
    }
    AcceptCopyOrLink(event);

    const QPoint point = event.position().toPoint();
    int gridRow = -1;
    if (onTitleRow) {
        // Any x over a header section means the title row, 0; past the last section gridRow stays
        // -1.
        if (RunGrid->horizontalHeader()->logicalIndexAt(point.x()) >= 0) gridRow = 0;
    } else {
        gridRow = RunGrid->RowAtPoint(point);
    }
    const int entries = static_cast<int>(FRunOrder.RunOrderList.size());
    // A drop on the title row counts as a drop on row 1. With 3 entries, gridRow 0 or 2 is not an
    // append, while 4 or -1 is.
    const int row = gridRow == 0 ? 1 : gridRow;
    const bool appended = row < 1 || row > entries;

    // DropRunOrderEntry is given the raw grid row, 0 and -1 included, not the row judged above.
    DropRunOrderEntry(FRunOrder, FLecternaMsgDataFormat.LecternaMsg().PresetIndex, gridRow);
    if (appended) FCurrentColumn = 0;
    RunOrderListChanged();
}

// ---- window events ------------------------------------------------------------------------

bool TConfRunScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RunGrid->viewport()) {
        // A resize of the viewport refits the columns before the event's drag handling is checked.
        if (event->type() == QEvent::Resize) FitRunGridColumns();
        if (DropTextTargetEvent(event, false)) return true;
    } else if (watched == RunGrid->horizontalHeader()->viewport()) {
        if (DropTextTargetEvent(event, true)) return true;
    }
    return TToolWindow::eventFilter(watched, event);
}

void TConfRunScreen::resizeEvent(QResizeEvent* event) {
    TToolWindow::resizeEvent(event);
    FitRunGridColumns();
}

void TConfRunScreen::FormActivate() {
    // The delegate was given this flag at creation; the redraw shows the block in the new state.
    FRunScreenActive = true;
    RedrawRunGrid();
}

void TConfRunScreen::FormDeactivate() {
    FRunScreenActive = false;
    RedrawRunGrid();
}

// ---- buttons ------------------------------------------------------------------------------

void TConfRunScreen::RunOrderCopyBtnClick() {
    // The grid is updated only when the block was duplicated.
    if (DuplicateRunOrderBlock(FRunOrder)) RunOrderListChanged();
}

void TConfRunScreen::RunOrderDeleteBtnClick() {
    // The question is asked only when there is something to delete, and the list changes only
    // after a yes.
    if (!CanDeleteRunOrderBlock(FRunOrder)) return;
    if (!FPrompt.Confirm(FMessages[msg::kDeleteRunOrderRowsQuestion])) return;
    if (DeleteRunOrderBlock(FRunOrder)) RunOrderListChanged();
}

void TConfRunScreen::RunOrderClearBtnClick() {
    if (!CanClearRunOrder(FRunOrder)) return;
    if (!FPrompt.Confirm(FMessages[msg::kClearRunOrderQuestion] + "?")) return;
    ClearRunOrder(FRunOrder);
    RunOrderListChanged();
}

// The next poll step takes the entry that is current then.
void TConfRunScreen::RunOrderTakeBtnClick() { FCommands.TakeRunOrderEntry(std::nullopt, CommandSource::Operator); }

void TConfRunScreen::RunOrderPrintBtnClick() { emit printRequested(); }

void TConfRunScreen::RunOrderRetrieveBtnClick() {
    FileDialogRequest request;
    request.InitialFolder = FRunOrderFolder;
    const std::optional<std::string> path = FPrompt.OpenFile(request);
    if (!path) return;

    // The new file name and caption stand before the read, whatever its outcome.
    FValues.RunOrderFileName = *path;
    SetRunOrderCaption();
    RunOrderReadResult read = FFile.LoadRunOrderFile(*path);
    switch (read.Status) {
    case RunOrderReadStatus::Read:
        FRunOrder.RunOrderList = std::move(read.Entries);
        break;
    case RunOrderReadStatus::Missing:
        FRunOrder.RunOrderList.clear();
        break;
    case RunOrderReadStatus::Failed:
        // A failed read keeps the previous entries; the grid is still redrawn below.
        break;
    }
    RunOrderListChanged();
}

void TConfRunScreen::RunOrderSaveBtnClick() {
    FileDialogRequest request;
    request.InitialFolder = FRunOrderFolder;
    request.InitialFileName = FValues.RunOrderFileName;
    request.ConfirmOverwrite = true;
    const std::optional<std::string> path = FPrompt.SaveFile(request);
    if (!path) return;

    FValues.RunOrderFileName = *path;
    // The name stays changed even when the save fails, but the caption and the changed flag are
    // updated only after a successful save.
    if (!FFile.SaveRunOrderFile(*path, FRunOrder.RunOrderList)) return;
    SetRunOrderCaption();
    FRunOrder.RunOrderChanged = false;
}

void TConfRunScreen::SetRunOrderCaption() { setWindowTitle(RunOrderCaption(FValues.RunOrderFileName)); }

}  // namespace lecterna

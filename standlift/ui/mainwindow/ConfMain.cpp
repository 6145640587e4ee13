// The main window: builds the stand figures and the right-hand controls at their design
// places, copies the stand layout's rectangles onto them, draws the stand table and runs
// the glass drag.
#include "mainwindow/ConfMain.h"
#include "widgets/ClippedTextTip.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>

#include "mainwindow/StandShape.h"
#include "stands/PollCycle.h"

namespace lecterna {

namespace {

// Fixed colours for the stand figures: the on-line and off-line looks are built from these and the
// button face.
QColor White() { return QColor(255, 255, 255); }
QColor Black() { return QColor(0, 0, 0); }
QColor Yellow() { return QColor(255, 255, 0); }
QColor Grey() { return QColor(128, 128, 128); }
// The face colour of the platform's buttons stands in for the system button face.
QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

// Copies the layout's left, top, width and height into a Qt rectangle field by field.
QRect ToRect(const PixelRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }

// Builds the per-stand object names: ("Stand", 2, "Glass") gives "Stand2Glass", with n counted
// from 0.
QString StandName(const char* prefix, int n, const char* suffix) {
    return QString::fromLatin1(prefix) + QString::number(n) + QString::fromLatin1(suffix);
}

// Sets background and text colour on the panel's palette; the background only shows because
// MakePanel turns on automatic filling.
void SetPanelColours(QLabel* panel, const QColor& background, const QColor& text) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    panel->setPalette(palette);
}

// A sunken panel with its text centred, in the style of the stand figures.
QLabel* MakePanel(QWidget* parent, const QString& name, int bevelWidth, const QString& text) {
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The bevel width becomes the frame's line width: 1 for the base, 2 for the data and level
    // panels.
    panel->setLineWidth(bevelWidth);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    return panel;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Labels take at least their design width and grow with a longer caption.
void PlaceLabel(QLabel* label, const PixelRect& r) {
    // A label whose design width is 80 but whose caption needs 95 pixels is placed 95 wide; the
    // left, top and height stay as designed.
    const int width = std::max(r.Width, label->sizeHint().width());
    label->setGeometry(r.Left, r.Top, width, r.Height);
}

}  // namespace

TConferenceForm::TConferenceForm(const MainWindowTexts& texts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ConferenceForm"));
    setWindowTitle(QStringLiteral("Conference Stand Control"));
    QFont formFont = font();
    // The families are tried in order, so platforms without the first font fall back to the next
    // that is installed.
    formFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                          QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("DejaVu Sans Condensed")});
    formFont.setStyleHint(QFont::SansSerif);
    // A pixel size keeps the text the same size in pixels as the fixed rectangles of the layout.
    formFont.setPixelSize(16);
    setFont(formFont);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ButtonFace());
    setPalette(palette);
    setAutoFillBackground(true);

    // Every figure is created before any geometry is applied, and each stand starts with the
    // off-line look until the poll cycle reports it.
    for (int n = 0; n < kStandCount; ++n) CreateStandControls(n);
    CreateMainControls(texts);
    for (int n = 0; n < kStandCount; ++n) {
        ApplyStandGeometry(n);
        ApplyLook(n, false);
        FStands[n].Glass->raise();  // over the position marker, and first to get the pointer
    }
    ApplyMainGeometry();
    // The window size comes from the layout's client width and the fixed client height;
    // ArrangeMainWindow sets it again when the number of shown stands changes.
    setFixedSize(FLayout.ClientWidth(), kClientHeight);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape is turned into a click on Setup, so it reaches SetupRequested the same way the button
    // does.
    connect(escape, &QShortcut::activated, SetupBtn, &QPushButton::click);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 asks for the same help topic as the Help button.
    connect(help, &QShortcut::activated, this, [this] { emit HelpRequested(kHelpTopic); });
    // The remote control has no place in the window's fixed layout (and its right button is
    // the stands'): a key of its own.
    auto* remote = new QAction(QStringLiteral("Remote control..."), this);
    remote->setObjectName(QStringLiteral("RemoteControlAction"));
    remote->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // WindowShortcut makes Ctrl+R and Ctrl+U act only while this window is the active one.
    remote->setShortcutContext(Qt::WindowShortcut);
    connect(remote, &QAction::triggered, this, &TConferenceForm::RemoteRequested);
    addAction(remote);
    auto* venue = new QAction(QStringLiteral("Venue..."), this);
    venue->setObjectName(QStringLiteral("VenueAction"));
    venue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    venue->setShortcutContext(Qt::WindowShortcut);
    connect(venue, &QAction::triggered, this, &TConferenceForm::VenueRequested);
    addAction(venue);
}

TConferenceForm::~TConferenceForm() {
    // The override cursor is application-wide, so a drag still running when the window goes must
    // restore it.
    if (FDragCursorSet) QGuiApplication::restoreOverrideCursor();
    // Secondary windows that no longer exist come back null and are skipped.
    for (QWidget* window : {FRunOrderWindow.data(), FDatabaseWindow.data()})
        if (window) window->removeEventFilter(this);
}

void TConferenceForm::CreateStandControls(int n) {
    StandControls& s = FStands[n];
    // Position, column and panels are created before the glass, so the glass starts above them in
    // the stacking order.
    s.Position = new StandShape(StandShape::Kind::RoundSquare, this);
    s.Position->setObjectName(StandName("Stand", n, "Position"));
    s.Column = new StandShape(StandShape::Kind::Rectangle, this);
    s.Column->setObjectName(StandName("Stand", n, ""));
    s.Base = MakePanel(this, StandName("Stand", n, "Base"), 1, QString::number(n + 1));
    s.Data = MakePanel(this, StandName("Stand", n, "Data"), 2, QString());
    s.Level = MakePanel(this, StandName("Stand", n, "Level"), 2, QString());

    s.NudgeUpBtn = new QToolButton(this);
    s.NudgeUpBtn->setObjectName(StandName("Nudge", n, "UpBtn"));
    s.NudgeUpBtn->setArrowType(Qt::UpArrow);
    s.NudgeDownBtn = new QToolButton(this);
    s.NudgeDownBtn->setObjectName(StandName("Nudge", n, "DownBtn"));
    s.NudgeDownBtn->setArrowType(Qt::DownArrow);
    // The nudges and the main buttons do nothing until AttachPollCycle has been called; each
    // lambda checks FCycle first.
    connect(s.NudgeUpBtn, &QToolButton::clicked, this, [this, n] {
        if (FCycle) FCycle->NudgeUpClick(n);
    });
    connect(s.NudgeDownBtn, &QToolButton::clicked, this, [this, n] {
        if (FCycle) FCycle->NudgeDownClick(n);
    });

    s.Glass = new StandShape(StandShape::Kind::RoundSquare, this);
    s.Glass->setObjectName(StandName("Stand", n, "Glass"));
    // The window filters the glass's events, so its mouse presses, moves and releases reach the
    // drag handlers here.
    s.Glass->installEventFilter(this);

    // Figures appear only when SetStandsDisplayed counts them in.
    for (QWidget* w : std::initializer_list<QWidget*>{s.Glass, s.Position, s.Column, s.Base, s.Data, s.Level,
                                                      s.NudgeUpBtn, s.NudgeDownBtn})
        w->hide();
}

void TConferenceForm::CreateMainControls(const MainWindowTexts& texts) {
    ActualHeightLabel = new QLabel(QString::fromStdString(texts.ActualHeightCaption), this);
    ActualHeightLabel->setObjectName(QStringLiteral("ActualHeightLabel"));
    TargetHeightLabel = new QLabel(QString::fromStdString(texts.TargetHeightCaption), this);
    TargetHeightLabel->setObjectName(QStringLiteral("TargetHeightLabel"));
    CurrentSpeakerLabel = new QLabel(QString::fromStdString(texts.CurrentSpeakerCaption), this);
    CurrentSpeakerLabel->setObjectName(QStringLiteral("CurrentSpeakerLabel"));
    CurrentSpeakerLabel->setAlignment(Qt::AlignCenter);
    CurrentSpeaker = MakePanel(this, QStringLiteral("CurrentSpeaker"), 1, QString());
    // The speaker panel is white with black text from the start, whatever the stands' state.
    SetPanelColours(CurrentSpeaker, White(), Black());
    // A long name is cut at both ends in the centred panel; the whole of it is one hover away.
    ClippedTextTip::Attach(*CurrentSpeaker);

    // The toggles, like the nudges, do not take the focus from a mouse click, so that Enter
    // still means Take after the operator has used them.
    RunOrderBtn = MakeButton(this, "RunOrderBtn", "Run Order");
    RunOrderBtn->setCheckable(true);
    // TabFocus lets the keyboard reach the toggle but not a mouse click.
    RunOrderBtn->setFocusPolicy(Qt::TabFocus);
    DatabaseBtn = MakeButton(this, "DatabaseBtn", "Database");
    DatabaseBtn->setCheckable(true);
    DatabaseBtn->setFocusPolicy(Qt::TabFocus);
    TakeBtn = MakeButton(this, "TakeBtn", "Take");
    // The default button is the one Enter presses while no other button has the focus;
    // keyPressEvent keeps that rule for the whole window.
    TakeBtn->setDefault(true);
    TakeBtn->setFocus();  // the window opens with Enter meaning Take
    HomeBtn = MakeButton(this, "HomeBtn", "Home");
    AbortBtn = MakeButton(this, "AbortBtn", "Abort");
    SetupBtn = MakeButton(this, "SetupBtn", "Setup");
    HelpBtn = MakeButton(this, "HelpBtn", "Help");
    AboutBtn = MakeButton(this, "AboutBtn", "About");
    ExitBtn = MakeButton(this, "ExitBtn", "Close");

    connect(RunOrderBtn, &QPushButton::clicked, this, &TConferenceForm::RunOrderBtnClick);
    connect(DatabaseBtn, &QPushButton::clicked, this, &TConferenceForm::DatabaseBtnClick);
    connect(TakeBtn, &QPushButton::clicked, this, [this] {
        if (FCycle) FCycle->TakeBtnClick();
    });
    connect(HomeBtn, &QPushButton::clicked, this, [this] {
        if (FCycle) FCycle->HomeBtnClick();
    });
    connect(AbortBtn, &QPushButton::clicked, this, [this] {
        if (FCycle) FCycle->AbortBtnClick();
    });
    connect(SetupBtn, &QPushButton::clicked, this, &TConferenceForm::SetupRequested);
    connect(HelpBtn, &QPushButton::clicked, this, &TConferenceForm::HelpBtnClick);
    connect(AboutBtn, &QPushButton::clicked, this, &TConferenceForm::AboutBtnClick);
    connect(ExitBtn, &QPushButton::clicked, this, &TConferenceForm::ExitBtnClick);

    // Diagnostic panels: kept hidden, they only hold the last frames for a look in a debugger.
    for (int i = 0; i < 3; ++i) {
        QLabel* panel = MakePanel(this, QStringLiteral("Panel%1").arg(i + 1), 1, QString());
        // Three small panels stacked 24 pixels apart from the top left, at y = 8, 32 and 56.
        panel->setGeometry(8, 8 + 24 * i, 185, 21);
        panel->hide();
        FDiagnosticPanels[i] = panel;
    }
}

// The cycle is only pointed to, not owned; every handler that reads the stand table returns early
// until this has been called.
void TConferenceForm::AttachPollCycle(PollCycle& cycle) { FCycle = &cycle; }

void TConferenceForm::SetRunOrderWindow(QWidget* window) {
    // The filter moves from the old window to the new one; passing null only removes it.
    if (FRunOrderWindow) FRunOrderWindow->removeEventFilter(this);
    FRunOrderWindow = window;
    if (window) window->installEventFilter(this);
}

void TConferenceForm::SetDatabaseWindow(QWidget* window) {
    if (FDatabaseWindow) FDatabaseWindow->removeEventFilter(this);
    FDatabaseWindow = window;
    if (window) window->installEventFilter(this);
}

// ---- layout -------------------------------------------------------------------------------

void TConferenceForm::ApplyStandGeometry(int n) {
    // Copies every rectangle of the stand's figure from the layout onto its widgets; the layout
    // holds the figures, the widgets only follow.
    const StandFigure& f = FLayout.Figure(n);
    StandControls& s = FStands[n];
    s.Glass->setGeometry(ToRect(f.Glass));
    s.Position->setGeometry(ToRect(f.Position));
    s.Column->setGeometry(ToRect(f.Column));
    s.Base->setGeometry(ToRect(f.Base));
    s.Data->setGeometry(ToRect(f.Data));
    s.Level->setGeometry(ToRect(f.Level));
    s.NudgeUpBtn->setGeometry(ToRect(f.NudgeUpBtn));
    s.NudgeDownBtn->setGeometry(ToRect(f.NudgeDownBtn));
}

void TConferenceForm::ApplyMainGeometry() {
    const MainControls& c = FLayout.Controls();
    PlaceLabel(ActualHeightLabel, c.ActualHeightLabel);
    PlaceLabel(TargetHeightLabel, c.TargetHeightLabel);
    PlaceLabel(CurrentSpeakerLabel, c.CurrentSpeakerLabel);
    CurrentSpeaker->setGeometry(ToRect(c.CurrentSpeaker));
    RunOrderBtn->setGeometry(ToRect(c.RunOrderBtn));
    DatabaseBtn->setGeometry(ToRect(c.DatabaseBtn));
    TakeBtn->setGeometry(ToRect(c.TakeBtn));
    HomeBtn->setGeometry(ToRect(c.HomeBtn));
    AbortBtn->setGeometry(ToRect(c.AbortBtn));
    SetupBtn->setGeometry(ToRect(c.SetupBtn));
    HelpBtn->setGeometry(ToRect(c.HelpBtn));
    AboutBtn->setGeometry(ToRect(c.AboutBtn));
    ExitBtn->setGeometry(ToRect(c.ExitBtn));
}

void TConferenceForm::SetStandsDisplayed() {
    if (!FCycle) return;
    // The first `displayed` stands are shown and all others hidden: with 3 displayed, stands 0 to
    // 2 appear.
    const int displayed = FCycle->StandsDisplayed();
    for (int n = 0; n < kStandCount; ++n) {
        const StandControls& s = FStands[n];
        for (QWidget* w : std::initializer_list<QWidget*>{s.Glass, s.Position, s.Column, s.Base, s.Data, s.Level,
                                                          s.NudgeUpBtn, s.NudgeDownBtn})
            w->setVisible(n < displayed);
    }
    // The right-hand controls and the window width follow the number of stands shown.
    ArrangeMainWindow();
}

void TConferenceForm::ArrangeMainWindow() {
    if (!FCycle) return;
    // The layout recomputes the control places for the shown stand count, and the widgets and
    // window size are then set from it.
    FLayout.ArrangeMainWindow(FCycle->StandsDisplayed());
    ApplyMainGeometry();
    setFixedSize(FLayout.ClientWidth(), kClientHeight);
}

void TConferenceForm::PlaceGlassesOnColumns() {
    for (int n = 0; n < kStandCount; ++n) {
        // The layout moves each glass onto its column first; the widget then takes the new
        // rectangle.
        FLayout.PlaceGlassOnColumn(n);
        FStands[n].Glass->setGeometry(ToRect(FLayout.Figure(n).Glass));
    }
}

// ---- drawing from the stand table ---------------------------------------------------------

void TConferenceForm::ApplyLook(int n, bool online) {
    StandControls& s = FStands[n];
    // The glass is left out, so it stays enabled and keeps receiving the mouse on a stand that is
    // off line.
    for (QWidget* w :
         std::initializer_list<QWidget*>{s.Position, s.Column, s.Base, s.Level, s.Data, s.NudgeUpBtn, s.NudgeDownBtn})
        w->setEnabled(online);
    if (online) {
        SetPanelColours(s.Level, White(), Black());
        SetPanelColours(s.Data, White(), Black());
        SetPanelColours(s.Base, Black(), White());
        s.Column->SetFill(Black());
        s.Position->SetFill(Yellow());
        s.Position->SetOutline(Black(), Qt::SolidLine);
        s.Glass->SetOutline(Black(), Qt::DotLine);
    } else {
        // Off line, all three panels and both fills take the button face with grey text and
        // outlines, so the stand reads as inactive.
        for (QLabel* panel : {s.Level, s.Data, s.Base}) SetPanelColours(panel, ButtonFace(), Grey());
        s.Column->SetFill(ButtonFace());
        s.Position->SetFill(ButtonFace());
        s.Position->SetOutline(Grey(), Qt::SolidLine);
        s.Glass->SetOutline(Grey(), Qt::DotLine);
    }
    // The column outline is black in both looks.
    s.Column->SetOutline(Black(), Qt::SolidLine);
    s.Glass->SetFill(QColor());  // the glass never hides what lies behind it
}

void TConferenceForm::ShowLevelText(int n) {
    // Out-of-range stand numbers and a missing cycle are ignored rather than indexing the table.
    if (!FCycle || n < 0 || n >= kStandCount) return;
    FStands[n].Level->setText(QString::fromStdString(FCycle->Stands()[n].LevelText));
}

void TConferenceForm::ShowTarget(int n) {
    if (!FCycle || n < 0 || n >= kStandCount) return;
    // The layout places the glass at the table's target height before the widget is moved and the
    // level text refreshed.
    FLayout.SetTargetHeight(n, FCycle->Stands()[n].TargetHeight);
    FStands[n].Glass->setGeometry(ToRect(FLayout.Figure(n).Glass));
    ShowLevelText(n);
}

void TConferenceForm::ShowActualHeights() {
    if (!FCycle) return;
    const StandTable& table = FCycle->Stands();
    const int displayed = FCycle->StandsDisplayed();
    // The layout takes the heights of the shown stands only; the loop also stops at kStandCount
    // should the shown count be larger.
    FLayout.SetStandHeights(table, displayed);
    for (int n = 0; n < displayed && n < kStandCount; ++n) {
        const StandFigure& f = FLayout.Figure(n);
        FStands[n].Column->setGeometry(ToRect(f.Column));
        FStands[n].Position->setGeometry(ToRect(f.Position));
        // The data panel shows the table's text for the stand, next to its new column height.
        FStands[n].Data->setText(QString::fromStdString(table[n].DataText));
    }
}

void TConferenceForm::ShowOnlineState(int n) {
    if (!FCycle || n < 0 || n >= kStandCount) return;
    const TStandRecord& stand = FCycle->Stands()[n];
    ApplyLook(n, stand.Online);
    // Going off line drops the column to the base; redraw it from the table either way.
    StandFigure& f = FLayout.Figure(n);
    // The column height is recomputed from the table's actual height before the column and
    // position widgets are moved.
    SetColumnHeight(f, stand.ActualHeight);
    FStands[n].Column->setGeometry(ToRect(f.Column));
    FStands[n].Position->setGeometry(ToRect(f.Position));
    FStands[n].Data->setText(QString::fromStdString(stand.DataText));
}

void TConferenceForm::ShowTargetsReset() {
    if (!FCycle) return;
    const int displayed = FCycle->StandsDisplayed();
    FLayout.ResetDisplayedTargets(displayed);
    for (int n = 0; n < displayed && n < kStandCount; ++n) {
        FStands[n].Glass->setGeometry(ToRect(FLayout.Figure(n).Glass));
        ShowLevelText(n);
    }
}

void TConferenceForm::SetCurrentSpeaker(const std::string& text) {
    CurrentSpeaker->setText(QString::fromStdString(text));
}

void TConferenceForm::ShowDiagnostic(int panel, const std::string& text) {
    // Panels are numbered from 1: panel 1 is the first of the three, and any other number is
    // ignored.
    if (panel < 1 || panel > static_cast<int>(FDiagnosticPanels.size())) return;
    // Raw line bytes: shown byte for byte rather than decoded.
    FDiagnosticPanels[panel - 1]->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

// ---- glass drag ---------------------------------------------------------------------------

int TConferenceForm::StandIndexOfGlass(const QObject* object) const {
    // Non-glass objects give -1, which sends the event filter on to the secondary-window checks.
    for (int n = 0; n < kStandCount; ++n)
        if (FStands[n].Glass == object) return n;
    return -1;
}

void TConferenceForm::GlassMouseDown(int n, const QMouseEvent& event) {
    // The pressed glass comes to the front so that it keeps the pointer over neighbouring figures.
    FStands[n].Glass->raise();
    // The button that caused the press is added to those held, so the press itself always counts.
    const Qt::MouseButtons buttons = event.buttons() | event.button();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    GlassPressState state;
    state.LeftButton = buttons.testFlag(Qt::LeftButton);
    // Any button besides the left one counts as another button.
    state.OtherButton = (buttons & ~Qt::MouseButtons(Qt::LeftButton)) != Qt::NoButton;
    state.Shift = modifiers.testFlag(Qt::ShiftModifier);
    state.Ctrl = modifiers.testFlag(Qt::ControlModifier);
    state.Alt = modifiers.testFlag(Qt::AltModifier);
    // The drag state decides from the buttons and keys whether a drag starts; only then does the
    // cursor change.
    if (!FDrag.Press(state, event.position().toPoint().y())) return;
    // A second press during a drag changes the existing override cursor instead of stacking one
    // more, so the single restore on release undoes it.
    if (FDragCursorSet) {
        QGuiApplication::changeOverrideCursor(QCursor(Qt::SizeVerCursor));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(Qt::SizeVerCursor));
        FDragCursorSet = true;
    }
}

void TConferenceForm::GlassMouseMove(int n, const QMouseEvent& event) {
    if (!FCycle) return;
    int height = 0;
    // The figure's rectangles are updated by the drag state, which also returns the height the
    // pointer now stands for.
    const GlassDrag::MoveResult result = FDrag.Move(FLayout.Figure(n), event.position().toPoint().y(), &height);
    if (result != GlassDrag::MoveResult::Moved) return;
    // Only the glass and the Level text follow the pointer; Take sends the Level text.
    FCycle->Stands()[n].LevelText = std::to_string(height);
    FStands[n].Glass->setGeometry(ToRect(FLayout.Figure(n).Glass));
    ShowLevelText(n);
}

void TConferenceForm::GlassMouseUp() {
    // The release ends the drag whatever buttons are held, and puts back the cursor if a drag had
    // set it.
    FDrag.Release();
    if (FDragCursorSet) {
        QGuiApplication::restoreOverrideCursor();
        FDragCursorSet = false;
    }
}

bool TConferenceForm::eventFilter(QObject* watched, QEvent* event) {
    if (const int n = StandIndexOfGlass(watched); n >= 0) {
        // Presses, moves and releases on a glass are consumed, so the shape itself never handles
        // them.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            GlassMouseDown(n, *static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseMove:
            GlassMouseMove(n, *static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            GlassMouseUp();
            return true;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    // A secondary window hidden by the program or closed by its close box (not minimised
    // with the desktop) releases its button.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        // The hidden window's button is unchecked, so the toggle matches what is on screen.
        if (watched == FRunOrderWindow)
            RunOrderWindowClosed();
        else if (watched == FDatabaseWindow)
            DatabaseWindowClosed();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- window handlers ----------------------------------------------------------------------

bool TConferenceForm::event(QEvent* event) {
    // Activation runs FormActivate before the normal handling.
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(event);
}

void TConferenceForm::FormActivate() {
    // Buttons are only checked here, never unchecked: a window brought back with the desktop shows
    // its button pressed again.
    if (FRunOrderWindow && FRunOrderWindow->isVisible()) RunOrderBtn->setChecked(true);
    if (FDatabaseWindow && FDatabaseWindow->isVisible()) DatabaseBtn->setChecked(true);
}

void TConferenceForm::RunOrderWindowClosed() { RunOrderBtn->setChecked(false); }

void TConferenceForm::DatabaseWindowClosed() { DatabaseBtn->setChecked(false); }

void TConferenceForm::RunOrderBtnClick() {
    // The checked state after the click decides: checked shows the window, unchecked hides it.
    if (FRunOrderWindow) FRunOrderWindow->setVisible(RunOrderBtn->isChecked());
}

void TConferenceForm::DatabaseBtnClick() {
    if (FDatabaseWindow) FDatabaseWindow->setVisible(DatabaseBtn->isChecked());
}

void TConferenceForm::HelpBtnClick() { emit HelpRequested(kHelpTopic); }

void TConferenceForm::AboutBtnClick() { emit AboutRequested(); }

// Closing goes through closeEvent, so the close query is asked for the Close button as for the
// close box.
void TConferenceForm::ExitBtnClick() { close(); }

// Enter presses the focused button, or Take when no button has the focus; buttons other
// than Take leave Enter to the window.
void TConferenceForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
        // A disabled or hidden focused button does not swallow Enter; Take is pressed instead.
        if (focused && focused->isEnabled() && focused->isVisible())
            focused->click();
        else
            TakeBtn->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TConferenceForm::closeEvent(QCloseEvent* event) {
    // With a query set and answering false, the window stays open and FormCloseQuery is not
    // emitted; with no query set, the window always closes.
    if (FCloseQuery && !FCloseQuery()) {
        event->ignore();
        return;
    }
    emit FormCloseQuery();
    event->accept();
}

}  // namespace lecterna

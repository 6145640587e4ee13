/*
 * Builds the venue settings window as a form of line edits, a commands check box, a connection
 * label and a red message label, and routes all data through the two callbacks held in FLinks.
 * Refresh pulls a VenueView from the View link and writes every field except the password;
 * RefreshConnection rewrites only the connection line. Apply gathers the trimmed fields, adds the
 * password only when one was typed, hands them to the Apply link and shows the refusal text it
 * returns. Either link may be empty: without View the fields show a default VenueView, and without
 * Apply every Apply counts as accepted.
 */
#include "VenueWindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lecterna {

VenueWindow::VenueWindow(VenueWindowLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), FLinks(std::move(links)) {
    setObjectName(QStringLiteral("VenueWindow"));
    setWindowTitle(QStringLiteral("Venue"));
    // Each edit is created as a child of this window, so the window owns and frees it; the object
    // name lets it be found by name.
    auto field = [this](const char* name, const QString& placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    FBroker = field("VenueBroker", QStringLiteral("mqtts://venue-broker:8883 (empty: no venue)"));
    FRoom = field("VenueRoom", QStringLiteral("hall-b: a-z, 0-9 and -"));
    FRoomName = field("VenueRoomName", QStringLiteral("Hall B (empty: the id)"));
    FUser = field("VenueUser", QStringLiteral("the broker's user for this station"));
    // Refresh never writes this field, so it stays empty and the placeholder says so; left empty,
    // Apply sends no password and the saved one stays.
    FPassword = field("VenuePassword", QStringLiteral("unchanged"));
    FPassword->setEchoMode(QLineEdit::Password);
    FCaFile = field("VenueCaFile", QStringLiteral("PEM file (empty: the system's authorities)"));
    FCommands = new QCheckBox(QStringLiteral("Take commands from the venue"), this);
    FCommands->setObjectName(QStringLiteral("VenueCommands"));
    FApply = new QPushButton(QStringLiteral("Apply"), this);
    FApply->setObjectName(QStringLiteral("VenueApply"));
    FConnection = new QLabel(this);
    FConnection->setObjectName(QStringLiteral("VenueConnection"));
    FConnection->setWordWrap(true);
    FConnection->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FMessage = new QLabel(this);
    FMessage->setObjectName(QStringLiteral("VenueMessage"));
    FMessage->setWordWrap(true);
    FMessage->setStyleSheet(QStringLiteral("color: #b00020"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Broker:"), FBroker);
    form->addRow(QStringLiteral("Room:"), FRoom);
    form->addRow(QStringLiteral("Room name:"), FRoomName);
    form->addRow(QStringLiteral("User:"), FUser);
    form->addRow(QStringLiteral("Password:"), FPassword);
    form->addRow(QStringLiteral("CA file:"), FCaFile);
    form->addRow(FCommands);
    form->addRow(QStringLiteral("Connection:"), FConnection);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(FMessage);
    layout->addWidget(FApply, 0, Qt::AlignRight);
    connect(FApply, &QPushButton::clicked, this, &VenueWindow::Apply);
    // Enter in any field applies, as in a dialog.
    for (QLineEdit* edit : {FBroker, FRoom, FRoomName, FUser, FPassword, FCaFile})
        connect(edit, &QLineEdit::returnPressed, this, &VenueWindow::Apply);
    resize(520, 320);
    // Fills the fields at once, so the window opens with the saved values whenever a View link is
    // given.
    Refresh();
}

void VenueWindow::Refresh() {
    // With no View link the fields fall back to a default VenueView: empty texts, Commands checked
    // and no connection line.
    const VenueView view = FLinks.View ? FLinks.View() : VenueView{};
    FBroker->setText(view.Broker);
    FRoom->setText(view.Room);
    FRoomName->setText(view.RoomName);
    FUser->setText(view.User);
    FCaFile->setText(view.CaFile);
    FCommands->setChecked(view.Commands);
    FConnection->setText(view.Connection);
}

void VenueWindow::RefreshConnection() {
    // Touches no edit, so it can run while the operator is typing; with no View link it does
    // nothing at all.
    if (FLinks.View) FConnection->setText(FLinks.View().Connection);
}

void VenueWindow::Apply() {
    VenueView fields;
    // Spaces at either end are cut, so " hall-b " reaches the Apply link as "hall-b"; the password
    // below is taken untrimmed.
    fields.Broker = FBroker->text().trimmed();
    fields.Room = FRoom->text().trimmed();
    fields.RoomName = FRoomName->text().trimmed();
    fields.User = FUser->text().trimmed();
    fields.CaFile = FCaFile->text().trimmed();
    fields.Commands = FCommands->isChecked();
    // An empty password field keeps the one saved: it is never shown back.
    std::optional<std::string> password;
    if (!FPassword->text().isEmpty()) password = FPassword->text().toStdString();
    // With no Apply link the refusal is empty, so the entry is treated as applied.
    const QString refusal = FLinks.Apply ? FLinks.Apply(fields, password) : QString();
    FMessage->setText(refusal);
    // Only an accepted entry clears the typed password and reloads the saved values; a refused one
    // stays in the fields for correction, next to its message.
    if (refusal.isEmpty()) {
        FPassword->clear();
        Refresh();
    }
}

}  // namespace lecterna

/*
 * Shows the remote control's state and passes the operator's actions on. The constructor builds a
 * form of labels and one group box for each of the two links, and every click calls the matching
 * link function and then Refresh. Refresh asks the View link for one RemoteView snapshot and
 * writes it into all widgets, with ShowLink filling each link's box and its QR code. The window
 * keeps no state of its own beyond its widgets, so changes made elsewhere show only after Refresh
 * is called again.
 */
#include "RemoteWindow.h"

#include "QrCodeImage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lecterna {

RemoteWindow::RemoteWindow(RemoteWindowLinks links, QWidget* parent)
    // On top like the database and run order windows, which would otherwise hide it.
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), FLinks(std::move(links)) {
    setObjectName(QStringLiteral("RemoteWindow"));
    setWindowTitle(QStringLiteral("Remote control"));
    // Closing only hides the window, so the object and its widgets outlive a close and can be
    // shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    FEnabled = new QCheckBox(QStringLiteral("Remote control on"), this);
    FEnabled->setObjectName(QStringLiteral("RemoteEnabled"));
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("RemoteStatus"));
    FStatus->setWordWrap(true);
    FClients = new QLabel(this);
    FClients->setObjectName(QStringLiteral("RemoteClients"));
    FLastCommand = new QLabel(this);
    FLastCommand->setObjectName(QStringLiteral("RemoteLastCommand"));
    FLastCommand->setWordWrap(true);

    // The OSC labels wrap, and the operator can select their text to copy it.
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    FOsc = label("RemoteOsc");
    FOscAllow = label("RemoteOscAllow");
    FOscFeedback = label("RemoteOscFeedback");
    FLastOscCommand = label("RemoteLastOscCommand");

    auto* form = new QFormLayout;
    form->addRow(FEnabled);
    form->addRow(QStringLiteral("State:"), FStatus);
    form->addRow(QStringLiteral("Clients:"), FClients);
    form->addRow(QStringLiteral("Last command:"), FLastCommand);
    form->addRow(QStringLiteral("OSC:"), FOsc);
    form->addRow(QStringLiteral("OSC allowed from:"), FOscAllow);
    form->addRow(QStringLiteral("OSC feedback to:"), FOscFeedback);
    form->addRow(QStringLiteral("Last OSC command:"), FLastOscCommand);
    // Object names keep the control link's widgets as they were; the view link's carry "View".
    auto* both = new QHBoxLayout;
    both->addWidget(MakeLink(QStringLiteral("Control link"), QStringLiteral("Remote"),
                             QStringLiteral("Runs the show: for the stage manager only."), FControl));
    both->addWidget(MakeLink(QStringLiteral("View link"), QStringLiteral("RemoteView"),
                             QStringLiteral("Watches only: for screens, the green room, the producer."), FView));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(both, 1);

    // Each action goes to its link when one is set, and then the whole state is read back. The
    // check box therefore shows what the link made of the click, not the click itself.
    connect(FEnabled, &QCheckBox::clicked, this, [this](bool on) {
        if (FLinks.SetEnabled) FLinks.SetEnabled(on);
        Refresh();
    });
    // FControl.Renew and FView.Renew exist only after the MakeLink calls above, so these connects
    // must follow them.
    connect(FControl.Renew, &QPushButton::clicked, this, [this] {
        if (FLinks.RenewToken) FLinks.RenewToken();
        Refresh();
    });
    connect(FView.Renew, &QPushButton::clicked, this, [this] {
        if (FLinks.RenewViewToken) FLinks.RenewViewToken();
        Refresh();
    });
    resize(720, 640);
    Refresh();
}

void RemoteWindow::Refresh() {
    // Without a View link the default RemoteView is shown: off, no addresses, no tokens, zero
    // clients.
    const RemoteView view = FLinks.View ? FLinks.View() : RemoteView{};
    FEnabled->setChecked(view.On);
    FStatus->setText(view.Status);
    ShowLink(FControl, view.On, view.Urls, view.Token);
    ShowLink(FView, view.On, view.ViewUrls, view.ViewToken);
    FClients->setText(QString::number(view.Clients));
    FLastCommand->setText(view.LastCommand.isEmpty() ? QStringLiteral("none yet") : view.LastCommand);
    FOsc->setText(view.Osc);
    // Blanks alone count as empty here and show "nobody"; the other fields fall back only when
    // they are truly empty.
    FOscAllow->setText(view.OscAllow.trimmed().isEmpty() ? QStringLiteral("nobody") : view.OscAllow);
    FOscFeedback->setText(view.OscFeedback.isEmpty() ? QStringLiteral("none") : view.OscFeedback);
    FLastOscCommand->setText(view.LastOscCommand.isEmpty() ? QStringLiteral("none yet") : view.LastOscCommand);
}

// Builds one link's box and hands its four widgets back through `widgets`. `prefix` starts each
// object name, so "RemoteView" gives RemoteViewUrls, RemoteViewToken, RemoteViewNewToken and
// RemoteViewQrCode.
QWidget* RemoteWindow::MakeLink(const QString& title, const QString& prefix, const QString& note,
                                LinkWidgets& widgets) {
    auto* box = new QGroupBox(title, this);
    box->setObjectName(prefix + QStringLiteral("Link"));
    auto* about = new QLabel(note, box);
    about->setWordWrap(true);
    widgets.Urls = new QPlainTextEdit(box);
    widgets.Urls->setObjectName(prefix + QStringLiteral("Urls"));
    widgets.Urls->setReadOnly(true);
    widgets.Urls->setMaximumHeight(70);
    widgets.Token = new QLabel(box);
    widgets.Token->setObjectName(prefix + QStringLiteral("Token"));
    widgets.Token->setTextInteractionFlags(Qt::TextSelectableByMouse);
    widgets.Token->setWordWrap(true);
    widgets.Renew = new QPushButton(QStringLiteral("New token"), box);
    widgets.Renew->setObjectName(prefix + QStringLiteral("NewToken"));
    widgets.QrCode = new QLabel(box);
    widgets.QrCode->setObjectName(prefix + QStringLiteral("QrCode"));
    widgets.QrCode->setAlignment(Qt::AlignCenter);
    widgets.QrCode->setMinimumSize(200, 200);
    auto* token = new QHBoxLayout;
    token->addWidget(widgets.Token, 1);
    token->addWidget(widgets.Renew);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(about);
    layout->addWidget(widgets.Urls);
    layout->addLayout(token);
    // The code's label takes the stretch, so extra height goes to the QR code.
    layout->addWidget(widgets.QrCode, 1);
    return box;
}

void RemoteWindow::ShowLink(const LinkWidgets& widgets, bool on, const QStringList& urls, const QString& token) {
    // One address a line; a new token can be asked for only while the remote is on.
    widgets.Urls->setPlainText(urls.join(QLatin1Char('\n')));
    widgets.Token->setText(token.isEmpty() ? QStringLiteral("(made when the remote is first on)") : token);
    widgets.Renew->setEnabled(on);
    // The code a tablet scans: the first address, the one most likely on the venue network.
    const QImage code = on && !urls.isEmpty() ? QrCodeImage(urls.first(), 4) : QImage();
    // The image is null when the remote is off, when there is no address or when the address does
    // not fit a QR code; all three show the same note.
    if (code.isNull())
        widgets.QrCode->setText(QStringLiteral("The QR code shows while the remote is on."));
    else
        widgets.QrCode->setPixmap(QPixmap::fromImage(code));
}

}  // namespace lecterna

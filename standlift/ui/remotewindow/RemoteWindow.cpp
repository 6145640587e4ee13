#include "RemoteWindow.h"

#include "QrCodeImage.h"

#include <QCheckBox>
#include <QFormLayout>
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
    setAttribute(Qt::WA_DeleteOnClose, false);

    FEnabled = new QCheckBox(QStringLiteral("Remote control on"), this);
    FEnabled->setObjectName(QStringLiteral("RemoteEnabled"));
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("RemoteStatus"));
    FStatus->setWordWrap(true);
    FUrls = new QPlainTextEdit(this);
    FUrls->setObjectName(QStringLiteral("RemoteUrls"));
    FUrls->setReadOnly(true);
    FUrls->setMaximumHeight(70);
    FToken = new QLabel(this);
    FToken->setObjectName(QStringLiteral("RemoteToken"));
    FToken->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FRenew = new QPushButton(QStringLiteral("New token"), this);
    FRenew->setObjectName(QStringLiteral("RemoteNewToken"));
    FQrCode = new QLabel(this);
    FQrCode->setObjectName(QStringLiteral("RemoteQrCode"));
    FQrCode->setAlignment(Qt::AlignCenter);
    FQrCode->setMinimumSize(200, 200);
    FClients = new QLabel(this);
    FClients->setObjectName(QStringLiteral("RemoteClients"));
    FLastCommand = new QLabel(this);
    FLastCommand->setObjectName(QStringLiteral("RemoteLastCommand"));
    FLastCommand->setWordWrap(true);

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

    auto* token = new QHBoxLayout;
    token->addWidget(FToken, 1);
    token->addWidget(FRenew);
    auto* form = new QFormLayout;
    form->addRow(FEnabled);
    form->addRow(QStringLiteral("State:"), FStatus);
    form->addRow(QStringLiteral("Page:"), FUrls);
    form->addRow(QStringLiteral("Token:"), token);
    form->addRow(QStringLiteral("Clients:"), FClients);
    form->addRow(QStringLiteral("Last command:"), FLastCommand);
    form->addRow(QStringLiteral("OSC:"), FOsc);
    form->addRow(QStringLiteral("OSC allowed from:"), FOscAllow);
    form->addRow(QStringLiteral("OSC feedback to:"), FOscFeedback);
    form->addRow(QStringLiteral("Last OSC command:"), FLastOscCommand);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(FQrCode, 1);

    connect(FEnabled, &QCheckBox::clicked, this, [this](bool on) {
        if (FLinks.SetEnabled) FLinks.SetEnabled(on);
        Refresh();
    });
    connect(FRenew, &QPushButton::clicked, this, [this] {
        if (FLinks.RenewToken) FLinks.RenewToken();
        Refresh();
    });
    resize(460, 660);
    Refresh();
}

void RemoteWindow::Refresh() {
    const RemoteView view = FLinks.View ? FLinks.View() : RemoteView{};
    FEnabled->setChecked(view.On);
    FStatus->setText(view.Status);
    FUrls->setPlainText(view.Urls.join(QLatin1Char('\n')));
    FToken->setText(view.Token.isEmpty() ? QStringLiteral("(made when the remote is first on)") : view.Token);
    FRenew->setEnabled(view.On);
    FClients->setText(QString::number(view.Clients));
    FLastCommand->setText(view.LastCommand.isEmpty() ? QStringLiteral("none yet") : view.LastCommand);
    FOsc->setText(view.Osc);
    FOscAllow->setText(view.OscAllow.trimmed().isEmpty() ? QStringLiteral("nobody") : view.OscAllow);
    FOscFeedback->setText(view.OscFeedback.isEmpty() ? QStringLiteral("none") : view.OscFeedback);
    FLastOscCommand->setText(view.LastOscCommand.isEmpty() ? QStringLiteral("none yet") : view.LastOscCommand);
    // The code a tablet scans: the first address, the one most likely on the venue network.
    const QImage code = view.On && !view.Urls.isEmpty() ? QrCodeImage(view.Urls.first(), 4) : QImage();
    if (code.isNull())
        FQrCode->setText(QStringLiteral("The QR code shows while the remote is on."));
    else
        FQrCode->setPixmap(QPixmap::fromImage(code));
}

}  // namespace lecterna

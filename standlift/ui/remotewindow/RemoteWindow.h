// The operator's view of the remote control: on or off, its two links (the control link for
// the stage manager, the view link for everyone who only watches), each with its address, its
// token, a QR code of the page's address and a button for a new token, how many clients
// listen and the last remote command;
// and OSC: on or off with its port, the senders it obeys, the feedback target and the last OSC
// command with its sender.
// A thin window: what it shows and does comes through its links.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lecterna {

struct RemoteView {
    bool On = false;
    QString Status;    // one line: listening where, or why not
    QStringList Urls;  // the page's addresses with the control link's token
    QString Token;
    QStringList ViewUrls;  // the same with the view link's token
    QString ViewToken;
    int Clients = 0;
    QString LastCommand;
    QString Osc;          // "On, UDP port 9000", "Off (no OSC Port)", "Not started: ..."
    QString OscAllow;     // [Remote] OSC Allow as written
    QString OscFeedback;  // the target, or "none"
    QString LastOscCommand;
};

struct RemoteWindowLinks {
    std::function<RemoteView()> View;
    std::function<void(bool on)> SetEnabled;
    std::function<void()> RenewToken;
    std::function<void()> RenewViewToken;
};

class RemoteWindow final : public QWidget {
    Q_OBJECT
public:
    explicit RemoteWindow(RemoteWindowLinks links, QWidget* parent = nullptr);

    // Shows the state as the links give it now.
    void Refresh();

private:
    // One link's address, token, button and code.
    struct LinkWidgets {
        QPlainTextEdit* Urls = nullptr;
        QLabel* Token = nullptr;
        QPushButton* Renew = nullptr;
        QLabel* QrCode = nullptr;
    };
    QWidget* MakeLink(const QString& title, const QString& prefix, const QString& note, LinkWidgets& widgets);
    static void ShowLink(const LinkWidgets& widgets, bool on, const QStringList& urls, const QString& token);

    RemoteWindowLinks FLinks;
    QCheckBox* FEnabled = nullptr;
    QLabel* FStatus = nullptr;
    LinkWidgets FControl;
    LinkWidgets FView;
    QLabel* FClients = nullptr;
    QLabel* FLastCommand = nullptr;
    QLabel* FOsc = nullptr;
    QLabel* FOscAllow = nullptr;
    QLabel* FOscFeedback = nullptr;
    QLabel* FLastOscCommand = nullptr;
};

}  // namespace lecterna

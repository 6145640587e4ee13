// The operator's side of the venue: which broker this station joins, as which room and user,
// with the password (never shown back), the authority's certificate and whether the room takes
// commands from the broker; and the connection's state in words. Apply saves the keys and
// takes effect at once. A thin window: what it shows and does comes through its links.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lecterna {

struct VenueView {
    QString Broker;
    QString Room;
    QString RoomName;
    QString User;
    QString CaFile;
    bool Commands = true;
    QString Connection;  // "connected to venue-broker:8883 as room hall-b", "off", ...
};

struct VenueWindowLinks {
    std::function<VenueView()> View;
    // The fields as the operator left them; the password only when one was typed. Returns
    // the refusal to show, empty when applied.
    std::function<QString(const VenueView& fields, const std::optional<std::string>& password)> Apply;
};

class VenueWindow final : public QWidget {
    Q_OBJECT
public:
    explicit VenueWindow(VenueWindowLinks links, QWidget* parent = nullptr);

    // The fields as saved and the connection as it is now.
    void Refresh();
    // The connection line only: the operator's typing is left alone.
    void RefreshConnection();

private:
    void Apply();

    VenueWindowLinks FLinks;
    QLineEdit* FBroker = nullptr;
    QLineEdit* FRoom = nullptr;
    QLineEdit* FRoomName = nullptr;
    QLineEdit* FUser = nullptr;
    QLineEdit* FPassword = nullptr;
    QLineEdit* FCaFile = nullptr;
    QCheckBox* FCommands = nullptr;
    QPushButton* FApply = nullptr;
    QLabel* FConnection = nullptr;
    QLabel* FMessage = nullptr;
};

}  // namespace lecterna

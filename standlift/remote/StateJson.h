// The show's state as the remote's JSON: the answer to GET /api/state and the payload of
// every WebSocket state message.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include "command/ShowState.h"

namespace lecterna {

QJsonObject StateToJson(const ShowState& state);
// {"tag": "state", "payload": <state>}, compact.
QByteArray StateMessage(const ShowState& state);

}  // namespace lecterna

// The stand-in teleprompter's log: one line for each poke it receives, with a time stamp,
// the item and the exact bytes (printable ASCII as it is, everything else escaped).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace prompterpeer {

// "\\" for a backslash, "\"" for a quote, "\xHH" for every byte outside 0x20..0x7E.
QByteArray EscapeBytes(const QByteArray& data);

// "2025-01-31T10:20:30.456 poke DdeCuewiseServerItem 20 \"Now speaking: Chair\\x00\""
QByteArray PokeLogLine(const QDateTime& when, const QString& item, const QByteArray& data);

}  // namespace prompterpeer

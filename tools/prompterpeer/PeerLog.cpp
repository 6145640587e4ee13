// Log lines of the stand-in teleprompter.
#include "PeerLog.h"

namespace prompterpeer {

// Backslash and double quote get a backslash before them, and printable ASCII 0x20–0x7E passes
// unchanged. Every other byte becomes \x and two upper-case hex digits; for example, a line feed
// becomes \x0A.
QByteArray EscapeBytes(const QByteArray& data) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(data.size());
    for (char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// The count is of the raw bytes, not the escaped text: data "a\r" gives 2 "a\x0D".
QByteArray PokeLogLine(const QDateTime& when, const QString& item, const QByteArray& data) {
    return when.toString(Qt::ISODateWithMs).toUtf8() + " poke " + item.toUtf8() + ' ' +
           QByteArray::number(data.size()) + " \"" + EscapeBytes(data) + '"';
}

}  // namespace prompterpeer

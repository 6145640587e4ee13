// Log lines of the stand-in teleprompter.
#include "PeerLog.h"

#include <string_view>

#include "PeerLogText.h"

namespace prompterpeer {

namespace {

// Views the array's bytes without copying, so a view lasts only as long as its array; in
// PokeLogLine the toUtf8 temporaries live to the end of the full expression, which covers the
// PokeLogText call.
std::string_view View(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// Copies by explicit size, so zero bytes inside the text survive.
QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QByteArray EscapeBytes(const QByteArray& data) { return Bytes(EscapeText(View(data))); }

QByteArray PokeLogLine(const QDateTime& when, const QString& item, const QByteArray& data) {
    return Bytes(PokeLogText(View(when.toString(Qt::ISODateWithMs).toUtf8()), View(item.toUtf8()), View(data)));
}

}  // namespace prompterpeer

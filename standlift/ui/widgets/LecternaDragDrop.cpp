// Moves TLecternaMsg in and out of QMimeData; the byte image comes from runorder/LecternaMsg.
#include "widgets/LecternaDragDrop.h"

#include <QMimeData>

#include <cstdint>
#include <span>

namespace lecterna {

void TLecternaMsgClipboardFormat::SetLecternaMsg(const TLecternaMsg& msg) {
    FLecternaMsg = msg;
    FGotLecternaMsgData = true;
}

void TLecternaMsgClipboardFormat::Clear() {
    FLecternaMsg = TLecternaMsg{};
    FGotLecternaMsgData = false;
}

bool TLecternaMsgClipboardFormat::ReadData(QByteArrayView block) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
    ReadLecternaMsgBlock(FLecternaMsg, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(block.size())));
    FGotLecternaMsgData = true;
    return true;
}

QByteArray TLecternaMsgClipboardFormat::Data() const {
    const LecternaMsgBytes bytes = EncodeLecternaMsg(FLecternaMsg);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), DataSize());
}

bool TLecternaMsgClipboardFormat::GetData(const QMimeData& mime) {
    if (!mime.hasFormat(MimeType())) return false;
    return ReadData(mime.data(MimeType()));
}

void TLecternaMsgClipboardFormat::SetData(QMimeData& mime) const { mime.setData(MimeType(), Data()); }

void TLecternaMsgDataFormat::SetLecternaMsg(const TLecternaMsg& msg) {
    FLecternaMsg = msg;
    FGotLecternaMsgData = true;
}

void TLecternaMsgDataFormat::Clear() {
    FLecternaMsg = TLecternaMsg{};
    FGotLecternaMsgData = false;
}

bool TLecternaMsgDataFormat::Assign(const QMimeData& mime) {
    TLecternaMsgClipboardFormat received;
    FGotLecternaMsgData = received.GetData(mime);
    if (FGotLecternaMsgData) FLecternaMsg = received.LecternaMsg();
    return FGotLecternaMsgData;
}

void TLecternaMsgDataFormat::AssignTo(QMimeData& mime) const {
    TLecternaMsgClipboardFormat outgoing;
    outgoing.SetLecternaMsg(FLecternaMsg);
    outgoing.SetData(mime);
}

QMimeData* MakePresetMimeData(const TPreset& preset, int index) {
    TLecternaMsgDataFormat format;
    format.SetLecternaMsg(MakeLecternaMsg(preset, index));
    auto* mime = new QMimeData;
    mime->setText(QString::fromStdU16String(LecternaDragText(preset)));
    format.AssignTo(*mime);
    return mime;
}

std::optional<TLecternaMsg> ReadLecternaMsg(const QMimeData* mime) {
    if (mime == nullptr) return std::nullopt;
    TLecternaMsgDataFormat format;
    if (!format.Assign(*mime)) return std::nullopt;
    return format.LecternaMsg();
}

bool HasLecternaMsg(const QMimeData* mime) {
    return mime != nullptr && mime->hasFormat(TLecternaMsgClipboardFormat::MimeType());
}

}  // namespace lecterna

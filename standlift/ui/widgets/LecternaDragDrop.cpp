// Moves TLecternaMsg in and out of QMimeData; the byte image comes from runorder/LecternaMsg.
#include "widgets/LecternaDragDrop.h"

#include <QMimeData>

#include <cstdint>
#include <span>

namespace lecterna {

void TLecternaMsgDataFormat::SetLecternaMsg(const TLecternaMsg& msg) {
    FLecternaMsg = msg;
    FGotLecternaMsgData = true;
}

void TLecternaMsgDataFormat::Clear() {
    FLecternaMsg = TLecternaMsg{};
    FGotLecternaMsgData = false;
}

bool TLecternaMsgDataFormat::ReadData(QByteArrayView block) {
    // The block's own length is passed on, so ReadLecternaMsgBlock decides how many bytes to copy.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
    ReadLecternaMsgBlock(FLecternaMsg, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(block.size())));
    // Marked as received whatever the block's length, even for an empty block.
    FGotLecternaMsgData = true;
    return true;
}

QByteArray TLecternaMsgDataFormat::Data() const {
    const LecternaMsgBytes bytes = EncodeLecternaMsg(FLecternaMsg);
    // The length is always DataSize, taken from the encoded buffer.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), DataSize());
}

bool TLecternaMsgDataFormat::Assign(const QMimeData& mime) {
    if (!mime.hasFormat(MimeType())) {
        // Only the flag is cleared; the record held keeps its earlier contents.
        FGotLecternaMsgData = false;
        return false;
    }
    // A drop starts from a zeroed record, so a short block leaves nothing of an earlier one.
    FLecternaMsg = TLecternaMsg{};
    return ReadData(mime.data(MimeType()));
}

void TLecternaMsgDataFormat::AssignTo(QMimeData& mime) const { mime.setData(MimeType(), Data()); }

QMimeData* MakePresetMimeData(const TPreset& preset, int index) {
    TLecternaMsgDataFormat format;
    format.SetLecternaMsg(MakeLecternaMsg(preset, index));
    auto* mime = new QMimeData;
    // The plain text rides along with the record, so a target that takes only text still gets the
    // preset's ID.
    mime->setText(QString::fromStdU16String(LecternaDragText(preset)));
    format.AssignTo(*mime);
    return mime;
}

std::optional<TLecternaMsg> ReadLecternaMsg(const QMimeData* mime) {
    // A null pointer gives nothing, the same as data without the format.
    if (mime == nullptr) return std::nullopt;
    TLecternaMsgDataFormat format;
    if (!format.Assign(*mime)) return std::nullopt;
    return format.LecternaMsg();
}

// Checks the format's presence without reading the record, so the bytes are not decoded.
bool HasLecternaMsg(const QMimeData* mime) {
    return mime != nullptr && mime->hasFormat(TLecternaMsgDataFormat::MimeType());
}

}  // namespace lecterna

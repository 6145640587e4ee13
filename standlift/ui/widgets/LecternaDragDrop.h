// The "Lecterna" drag-and-drop format on Qt's drag and drop: the 520-byte TLecternaMsg under
// the MIME type Qt uses for the registered clipboard format "Lecterna", plus the preset's ID
// as plain text. The record's bytes themselves are built and read in runorder/LecternaMsg.
#pragma once

#include "presets/Preset.h"
#include "runorder/LecternaMsg.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QMimeData;

namespace lecterna {

// On Windows Qt maps this name onto the registered clipboard format "Lecterna", so other
// programs that register the same name exchange the record; elsewhere it is a private type.
inline constexpr char kLecternaMimeType[] = "application/x-qt-windows-mime;value=\"Lecterna\"";

// The record in a drag, as a drag source sends it and a drop delivered it, and the flat
// block of exactly 520 bytes it travels as.
class TLecternaMsgDataFormat {
public:
    static QString MimeType() { return QString::fromLatin1(kLecternaMimeType); }
    static constexpr qsizetype DataSize() { return static_cast<qsizetype>(kLecternaMsgSize); }

    const TLecternaMsg& LecternaMsg() const { return FLecternaMsg; }
    void SetLecternaMsg(const TLecternaMsg& msg);

    void Clear();
    bool HasData() const { return FGotLecternaMsgData; }
    bool NeedsData() const { return !FGotLecternaMsgData; }

    // A received block: at most 520 bytes are copied over the front of the record held; a
    // shorter block leaves the rest as it was. Always takes the block.
    bool ReadData(QByteArrayView block);
    // The block to send: exactly 520 bytes.
    QByteArray Data() const;

    // True, with the record read into a zeroed record, when `mime` carries the "Lecterna"
    // format; otherwise the data format holds no record afterwards.
    bool Assign(const QMimeData& mime);
    // Puts the record into dragged data under the format's MIME type.
    void AssignTo(QMimeData& mime) const;

private:
    TLecternaMsg FLecternaMsg{};
    bool FGotLecternaMsgData = false;
};

// The dragged data for preset `index`: the record under the "Lecterna" type and the ID
// followed by CR LF as plain text. The caller owns the result (QDrag takes it over).
QMimeData* MakePresetMimeData(const TPreset& preset, int index);

// The record a drop carries, read into a zeroed record; nothing when the drop has no
// "Lecterna" data (plain text from elsewhere, for example).
std::optional<TLecternaMsg> ReadLecternaMsg(const QMimeData* mime);

bool HasLecternaMsg(const QMimeData* mime);

}  // namespace lecterna

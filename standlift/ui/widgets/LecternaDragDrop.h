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

// The record as it travels: one flat block of exactly 520 bytes.
class TLecternaMsgClipboardFormat {
public:
    static QString MimeType() { return QString::fromLatin1(kLecternaMimeType); }
    static constexpr qsizetype DataSize() { return static_cast<qsizetype>(kLecternaMsgSize); }

    const TLecternaMsg& LecternaMsg() const { return FLecternaMsg; }
    void SetLecternaMsg(const TLecternaMsg& msg);

    void Clear();
    bool HasData() const { return FGotLecternaMsgData; }

    // A received block: at most 520 bytes are copied over the front of the record; a
    // shorter block leaves the rest as it was. Always takes the block.
    bool ReadData(QByteArrayView block);
    // The block to send: exactly 520 bytes.
    QByteArray Data() const;

    // Takes the record from dragged data when it carries the format; false otherwise.
    bool GetData(const QMimeData& mime);
    // Puts the record into dragged data under the format's MIME type.
    void SetData(QMimeData& mime) const;

private:
    TLecternaMsg FLecternaMsg{};
    bool FGotLecternaMsgData = false;
};

// The program's view of the record in a drag: what a drag source sends and what a drop
// delivered. Assign reads it from dragged data, AssignTo writes it into outgoing data.
class TLecternaMsgDataFormat {
public:
    const TLecternaMsg& LecternaMsg() const { return FLecternaMsg; }
    void SetLecternaMsg(const TLecternaMsg& msg);

    void Clear();
    bool HasData() const { return FGotLecternaMsgData; }
    bool NeedsData() const { return !FGotLecternaMsgData; }

    // True, with the record taken, when `mime` carries the "Lecterna" format; otherwise
    // the data format holds no record afterwards.
    bool Assign(const QMimeData& mime);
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

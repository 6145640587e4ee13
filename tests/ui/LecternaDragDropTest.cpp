// The "Lecterna" drag data: what a dragged preset puts into QMimeData, byte for byte, and
// what the drop side reads back from well-formed, short, long, foreign and missing data.
#include <QMimeData>
#include <QtTest>

#include <memory>

#include "widgets/LecternaDragDrop.h"

using namespace lecterna;

namespace {

// Reads four bytes from the offset as one little-endian 32-bit integer, low byte first; for
// example, bytes 0x05 0x00 0x00 0x00 give 5, and four 0xFF bytes give -1 through the final cast.
std::int32_t Int32At(const QByteArray& bytes, int offset) {
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b)
        bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + b])) << (8 * b);
    return static_cast<std::int32_t>(bits);
}

// A preset with only its ID set; every other field keeps TPreset's default.
TPreset PresetNamed(std::u16string id) {
    TPreset preset;
    preset.ID = std::move(id);
    return preset;
}

// A block whose bytes count up, so that any misplaced byte shows.
QByteArray CountingBlock(int size) {
    QByteArray block(size, '\0');
    // The values run from 1 to 251 and then wrap, so byte 250 holds 251 and byte 251 holds 1; no
    // byte is ever zero, so none can be mistaken for the zero fill of a short record.
    for (int i = 0; i < size; ++i) block[i] = static_cast<char>(i % 251 + 1);
    return block;
}

}  // namespace

class TestDragDrop : public QObject {
    Q_OBJECT

private slots:
    void presetDragCarriesRecordAndText_data();
    void presetDragCarriesRecordAndText();
    void blockWithoutIdIsAllZeroText();
    void dropReadsRecordOfEveryBlockSize_data();
    void dropReadsRecordOfEveryBlockSize();
    void dropWithoutRecordGivesNothing_data();
    void dropWithoutRecordGivesNothing();
    void dataFormatTracksWhetherItHoldsARecord();
    void readDataKeepsTheRestOfItsRecordAndAssignDoesNot();
};

void TestDragDrop::presetDragCarriesRecordAndText_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("idLength");

    QTest::newRow("short name") << QString("Chair") << 12 << 5;
    QTest::newRow("last preset") << QString("Mrs Ødegård") << 499 << 11;
    // Three hundred characters are stored as a length of 255, because the count in the block never
    // goes above 255, while the plain text keeps all 300.
    QTest::newRow("300 characters") << QString(300, QChar(u'k')) << 0 << 255;
    QTest::newRow("exactly 255") << QString(255, QChar(u'\u00e9')) << 7 << 255;
    QTest::newRow("empty") << QString() << 3 << 0;
}

void TestDragDrop::presetDragCarriesRecordAndText() {
    QFETCH(QString, id);
    QFETCH(int, index);
    QFETCH(int, idLength);

    const std::unique_ptr<QMimeData> mime(MakePresetMimeData(PresetNamed(id.toStdU16String()), index));
    QVERIFY(mime->hasFormat(QString::fromLatin1(kLecternaMimeType)));
    QCOMPARE(QString::fromLatin1(kLecternaMimeType), QString("application/x-qt-windows-mime;value=\"Lecterna\""));

    const QByteArray block = mime->data(TLecternaMsgDataFormat::MimeType());
    // The record is 520 bytes: 256 UTF-16 units of ID text in bytes 0 to 511, then the ID length
    // at byte 512 and the preset index at byte 516, both little-endian.
    QCOMPARE(block.size(), 520);
    QCOMPARE(Int32At(block, 512), idLength);
    QCOMPARE(Int32At(block, 516), index);
    // Unit i is built low byte first from bytes 2i and 2i+1. Units past the length must be zero,
    // and that includes unit 255, which no ID of at most 255 characters reaches.
    for (int i = 0; i < 256; ++i) {
        const char16_t expected = i < idLength ? id.at(i).unicode() : u'\0';
        const auto unit = static_cast<char16_t>(static_cast<std::uint8_t>(block[2 * i]) |
                                                (static_cast<std::uint8_t>(block[2 * i + 1]) << 8));
        QCOMPARE(unit, expected);
    }

    // The plain text is the whole ID, not the cut one, with CR LF.
    QVERIFY(mime->hasText());
    QCOMPARE(mime->text(), id + QString("\r\n"));

    const std::optional<TLecternaMsg> read = ReadLecternaMsg(mime.get());
    QVERIFY(read.has_value());
    QCOMPARE(read->PresetIndex, index);
    // Reading the record back gives the index and at most the first 255 characters of the ID.
    QCOMPARE(QString::fromStdU16String(LecternaMsgId(*read)), id.left(255));
}

void TestDragDrop::blockWithoutIdIsAllZeroText() {
    const std::unique_ptr<QMimeData> mime(MakePresetMimeData(PresetNamed(u""), 42));
    const QByteArray block = mime->data(TLecternaMsgDataFormat::MimeType());
    // With an empty ID, the text area and the length are all zero; only the index in the last four
    // bytes is set.
    QCOMPARE(block.left(516), QByteArray(516, '\0'));
    QCOMPARE(mime->text(), QString("\r\n"));
}

void TestDragDrop::dropReadsRecordOfEveryBlockSize_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("empty block") << 0;
    // 518 bytes reach halfway into the index, so its top two bytes must come out zero; 600 bytes
    // show that anything past byte 520 is dropped.
    QTest::newRow("index cut short") << 518;
    QTest::newRow("exact") << 520;
    QTest::newRow("longer") << 600;
}

// A shorter block fills the front of a zeroed record; a longer one gives its first 520 bytes.
void TestDragDrop::dropReadsRecordOfEveryBlockSize() {
    QFETCH(int, size);
    const QByteArray block = CountingBlock(size);
    QMimeData mime;
    mime.setData(TLecternaMsgDataFormat::MimeType(), block);

    const std::optional<TLecternaMsg> read = ReadLecternaMsg(&mime);
    QVERIFY(read.has_value());
    // Encoding the record that was read gives its 520 bytes again, and these are compared one by
    // one with the block, expecting zero wherever the block had ended.
    const LecternaMsgBytes bytes = EncodeLecternaMsg(*read);
    for (int i = 0; i < 520; ++i) {
        const std::uint8_t expected = i < size ? static_cast<std::uint8_t>(block[i]) : 0;
        QCOMPARE(bytes[static_cast<std::size_t>(i)], expected);
    }
}

void TestDragDrop::dropWithoutRecordGivesNothing_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("plain text") << QString("text/plain") << QByteArray("12\r\n");
    QTest::newRow("other private format")
        << QString("application/x-qt-windows-mime;value=\"Other\"") << CountingBlock(520);
    QTest::newRow("nothing at all") << QString() << QByteArray();
}

void TestDragDrop::dropWithoutRecordGivesNothing() {
    QFETCH(QString, format);
    QFETCH(QByteArray, payload);
    QMimeData mime;
    // An empty format stands for a QMimeData that holds no data at all.
    if (!format.isEmpty()) mime.setData(format, payload);

    QVERIFY(!HasLecternaMsg(&mime));
    QVERIFY(!ReadLecternaMsg(&mime).has_value());

    // The target already holds a record before the Assign fails, so these checks show that a drop
    // without the format empties it rather than keeping the old record.
    TLecternaMsgDataFormat target;
    target.SetLecternaMsg(MakeLecternaMsg(PresetNamed(u"Old"), 9));
    QVERIFY(!target.Assign(mime));
    QVERIFY(!target.HasData());
    QVERIFY(target.NeedsData());
}

void TestDragDrop::dataFormatTracksWhetherItHoldsARecord() {
    // A null QMimeData gives no record instead of failing.
    QVERIFY(!ReadLecternaMsg(nullptr).has_value());

    TLecternaMsgDataFormat source;
    QVERIFY(source.NeedsData());
    source.SetLecternaMsg(MakeLecternaMsg(PresetNamed(u"Keynote"), 77));
    QVERIFY(source.HasData());
    QVERIFY(!source.NeedsData());

    QMimeData mime;
    // AssignTo writes the record into the QMimeData, and Assign on a fresh format reads back an
    // equal record.
    source.AssignTo(mime);
    TLecternaMsgDataFormat target;
    QVERIFY(target.Assign(mime));
    QVERIFY(target.HasData());
    QCOMPARE(target.LecternaMsg(), source.LecternaMsg());

    target.Clear();
    QVERIFY(!target.HasData());
    QVERIFY(target.NeedsData());
    QCOMPARE(target.LecternaMsg(), TLecternaMsg{});
}

// A block read into a data format that already holds a record overwrites only the front;
// a drop (Assign) starts from a zeroed record instead.
void TestDragDrop::readDataKeepsTheRestOfItsRecordAndAssignDoesNot() {
    TLecternaMsgDataFormat format;
    QVERIFY(!format.HasData());
    format.SetLecternaMsg(MakeLecternaMsg(PresetNamed(u"Chair"), 300));
    QVERIFY(format.ReadData(QByteArray(4, 'A')));
    QVERIFY(format.HasData());
    QCOMPARE(format.LecternaMsg().PresetIndex, 300);
    // The four 'A' bytes (0x41) overwrite the first two UTF-16 units, so unit 0 becomes 0x4141,
    // while unit 2 still holds the 'a' of "Chair" and the index 300 is untouched.
    QCOMPARE(format.LecternaMsg().IdText[0], char16_t(0x4141));
    QCOMPARE(format.LecternaMsg().IdText[2], char16_t(u'a'));
    QCOMPARE(format.Data().size(), 520);

    QMimeData shortDrop;
    shortDrop.setData(TLecternaMsgDataFormat::MimeType(), QByteArray(4, 'B'));
    QVERIFY(format.Assign(shortDrop));
    QCOMPARE(format.LecternaMsg().IdText[0], char16_t(0x4242));
    // Assign zeroes the record before it reads, so after the four 'B' bytes the other 516 bytes
    // are zero.
    QCOMPARE(format.Data().mid(4), QByteArray(516, '\0'));

    format.Clear();
    QVERIFY(!format.HasData());
    // A cleared format still gives a full 520-byte block, all of it zero.
    QCOMPARE(format.Data(), QByteArray(520, '\0'));
}

QTEST_MAIN(TestDragDrop)
#include "LecternaDragDropTest.moc"

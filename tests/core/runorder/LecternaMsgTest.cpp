// The transfer record byte by byte: what a drag puts on the wire and what a drop reads back.
#include "runorder/LecternaMsg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lecterna {
namespace {

// Reads the 16-bit code unit at index unit with the low byte first, so unit 255 covers bytes 510
// and 511.
std::uint16_t UnitAt(const LecternaMsgBytes& bytes, std::size_t unit) {
    return static_cast<std::uint16_t>(bytes[2 * unit] | (bytes[2 * unit + 1] << 8));
}

// Joins the four bytes at offset with the least significant byte first, then reads the result as
// signed, so FE FF FF FF comes back as -1 and FE FF FF FF with FE first as -2.
std::int32_t Int32At(const LecternaMsgBytes& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(bytes[offset + b]) << (8 * b);
    return static_cast<std::int32_t>(v);
}

// Sets only ID; every other TPreset field keeps its default value.
TPreset PresetWithId(std::u16string id) {
    TPreset preset;
    preset.ID = std::move(id);
    return preset;
}

// The record is 256 UTF-16 slots (512 bytes), then IdLength at byte 512 and PresetIndex at byte
// 516, 520 bytes in all; a 300-unit id keeps units 0 to 254 and drops the rest.
TEST(LecternaMsg, LongIdTravelsAsItsFirst255CodeUnits) {
    std::u16string id;
    for (int i = 0; i < 300; ++i) id.push_back(static_cast<char16_t>(u'A' + i % 26));
    const LecternaMsgBytes bytes = EncodeLecternaMsg(MakeLecternaMsg(PresetWithId(id), 42));

    ASSERT_EQ(bytes.size(), 520u);
    for (std::size_t i = 0; i < 255; ++i) ASSERT_EQ(UnitAt(bytes, i), id[i]) << "unit " << i;
    EXPECT_EQ(UnitAt(bytes, 255), 0) << "the 256th slot is never filled";
    // IdLength is written as 255 (FF 00 00 00), not 300, and PresetIndex 42 follows it.
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 512, bytes.end())),
              (std::vector<std::uint8_t>{0xFF, 0, 0, 0, 42, 0, 0, 0}));
}

TEST(LecternaMsg, EmptyIdGivesZeroLengthAndZeroText) {
    const TPreset preset = PresetWithId(u"");
    const LecternaMsgBytes bytes = EncodeLecternaMsg(MakeLecternaMsg(preset, 7));
    // With no id, both the text slots and IdLength are zero, so bytes 0 to 515 are all zero and
    // only the index at 516 carries a value.
    for (std::size_t i = 0; i < 516; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(Int32At(bytes, 516), 7);
    // The drag text is the id followed by CR LF, so an empty id still gives a line break.
    EXPECT_EQ(LecternaDragText(preset), u"\r\n");
}

TEST(LecternaMsg, TextIsLittleEndianUtf16AndIndexLittleEndian) {
    // The last character is one code point but two UTF-16 units, so the four characters give a
    // length of 5; the 12 bytes checked are those five units plus the zero unit after them.
    const TPreset preset = PresetWithId(u"D\u00e9\u4e2d\U0001F600");
    const LecternaMsgBytes bytes = EncodeLecternaMsg(MakeLecternaMsg(preset, 499));
    const std::vector<std::uint8_t> text(bytes.begin(), bytes.begin() + 12);
    EXPECT_EQ(text, (std::vector<std::uint8_t>{0x44, 0x00, 0xE9, 0x00, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
    EXPECT_EQ(Int32At(bytes, 512), 5) << "length counts UTF-16 code units";
    // 499 is 0x1F3, written low byte first as F3 01 00 00.
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 516, bytes.end())),
              (std::vector<std::uint8_t>{0xF3, 0x01, 0x00, 0x00}));
    EXPECT_EQ(LecternaDragText(preset), u"D\u00e9\u4e2d\U0001F600\r\n");
}

TEST(LecternaMsg, NegativeFieldsAreTwosComplement) {
    // The fields are set directly rather than through MakeLecternaMsg, so the encoder is shown
    // writing whatever values the record holds.
    TLecternaMsg msg;
    msg.IdLength = -1;
    msg.PresetIndex = -2;
    const LecternaMsgBytes bytes = EncodeLecternaMsg(msg);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 512, bytes.end())),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(LecternaMsg, FullBlockRoundTrips) {
    const TLecternaMsg sent = MakeLecternaMsg(PresetWithId(u"Keynote"), 321);
    TLecternaMsg received;
    const LecternaMsgBytes bytes = EncodeLecternaMsg(sent);
    // For a full 520-byte block, ReadLecternaMsgBlock undoes EncodeLecternaMsg: every field comes
    // back equal.
    ReadLecternaMsgBlock(received, bytes);
    EXPECT_EQ(received, sent);
    EXPECT_EQ(LecternaMsgId(received), u"Keynote");
    EXPECT_EQ(received.PresetIndex, 321);
}

TEST(LecternaMsg, ShorterBlockFillsTheFrontAndKeepsTheRest) {
    TLecternaMsg msg = MakeLecternaMsg(PresetWithId(u"Chair"), 12);
    const std::vector<std::uint8_t> block = {'X', 0, 'Y', 0};
    // A 4-byte block replaces only IdText[0] and IdText[1]; IdText[2] keeps the 'a' of "Chair",
    // and IdLength 5 and PresetIndex 12 are untouched.
    ReadLecternaMsgBlock(msg, block);
    EXPECT_EQ(msg.IdText[0], u'X');
    EXPECT_EQ(msg.IdText[1], u'Y');
    EXPECT_EQ(msg.IdText[2], u'a');
    EXPECT_EQ(msg.IdLength, 5);
    EXPECT_EQ(msg.PresetIndex, 12);

    // A block that ends inside PresetIndex replaces only its low bytes.
    std::vector<std::uint8_t> upToIndex(518, 0);
    upToIndex[516] = 0x34;
    upToIndex[517] = 0x01;
    msg.PresetIndex = 0x7F000000;
    // Bytes 0 to 511 clear the text, 512 to 515 zero IdLength, and 516 to 517 put 0x0134 into the
    // low half of PresetIndex while its high half keeps 0x7F00.
    ReadLecternaMsgBlock(msg, upToIndex);
    EXPECT_EQ(msg.PresetIndex, 0x7F000134);
    EXPECT_EQ(msg.IdLength, 0);
}

TEST(LecternaMsg, LongerBlockGivesItsFirst520Bytes) {
    std::vector<std::uint8_t> block(700, 0xAB);
    const LecternaMsgBytes wanted = EncodeLecternaMsg(MakeLecternaMsg(PresetWithId(u"Q&A"), 3));
    std::copy(wanted.begin(), wanted.end(), block.begin());
    TLecternaMsg msg;
    // The 180 bytes of 0xAB past byte 520 are ignored, so encoding the result gives back exactly
    // the first 520 bytes.
    ReadLecternaMsgBlock(msg, block);
    EXPECT_EQ(EncodeLecternaMsg(msg), wanted);
}

TEST(LecternaMsg, EmptyBlockChangesNothing) {
    TLecternaMsg msg = MakeLecternaMsg(PresetWithId(u"Chair"), 12);
    const TLecternaMsg before = msg;
    ReadLecternaMsgBlock(msg, {});
    EXPECT_EQ(msg, before);
}

TEST(LecternaMsg, WritesOnlyIntoExactly520Bytes) {
    const TLecternaMsg msg = MakeLecternaMsg(PresetWithId(u"Chair"), 12);
    // Any destination size other than 520 makes WriteLecternaMsgBlock return false and leaves the
    // buffer filled with 0x5A; only an exact fit receives the encoded bytes.
    for (std::size_t size : {0u, 519u, 521u, 1024u}) {
        std::vector<std::uint8_t> destination(size, 0x5A);
        EXPECT_FALSE(WriteLecternaMsgBlock(msg, destination)) << size;
        EXPECT_EQ(destination, std::vector<std::uint8_t>(size, 0x5A)) << "nothing written into " << size;
    }
    std::vector<std::uint8_t> exact(520, 0x5A);
    ASSERT_TRUE(WriteLecternaMsgBlock(msg, exact));
    const LecternaMsgBytes bytes = EncodeLecternaMsg(msg);
    EXPECT_EQ(exact, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// LecternaMsgId bounds IdLength by the text: 100000 yields the 255 units the record carries, and a
// negative length yields an empty id.
TEST(LecternaMsg, ForeignLengthCannotReachPastTheText) {
    TLecternaMsg msg;
    msg.IdText.fill(u'z');
    msg.IdLength = 100000;
    EXPECT_EQ(LecternaMsgId(msg).size(), 255u);
    msg.IdLength = -7;
    EXPECT_TRUE(LecternaMsgId(msg).empty());
}

}  // namespace
}  // namespace lecterna

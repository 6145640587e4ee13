// OSC datagrams as they arrive, without a socket: the allow-list before anything else, the
// bundle and malformed packets liblo would have to read, unknown addresses and wrong
// argument types, all dropped with a line naming the sender and leaving the slot empty; the
// verbs reaching the slot; and the log's bound under a flood.
#include "OscDispatch.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <lo/lo.h>

#include <cstring>
#include <functional>

#include "CommandRig.h"

namespace lecterna {
namespace {

// An OSC message as liblo writes it for a sender such as oscsend.
QByteArray Packet(const char* path, const std::function<void(lo_message)>& add = nullptr) {
    lo_message m = lo_message_new();
    if (add) add(m);
    std::size_t size = 0;
    void* bytes = lo_message_serialise(m, path, nullptr, &size);
    QByteArray packet(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
    std::free(bytes);
    lo_message_free(m);
    return packet;
}

QByteArray Int(const char* path, std::int32_t v) {
    return Packet(path, [v](lo_message m) { lo_message_add_int32(m, v); });
}
QByteArray Str(const char* path, const char* s) {
    return Packet(path, [s](lo_message m) { lo_message_add_string(m, s); });
}
QByteArray Float(const char* path, float f) {
    return Packet(path, [f](lo_message m) { lo_message_add_float(m, f); });
}

QByteArray Bundle(const QByteArray& inner) {
    QByteArray b("#bundle\0", 8);
    b += QByteArray("\0\0\0\0\0\0\0\1", 8);  // "now"
    const auto n = static_cast<quint32>(inner.size());
    const char size[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    b += QByteArray(size, 4) + inner;
    return b;
}

OscSender From(const char* text) { return OscSender{*ParseIpAddress(text), QString::fromLatin1(text) + ":50000"}; }

QStringList* gLines = nullptr;

void Capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (gLines != nullptr && context.category != nullptr && std::strcmp(context.category, "lecterna.remote") == 0)
        gLines->append(message);
}

std::u16string AsciiUpper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

class OscDispatchTest : public ::testing::Test, protected test::CommandRig {
protected:
    OscDispatchTest() : CommandRig(AsciiUpper) {
        presets[2].ID = u"Chair";
        runOrder.RunOrderList = {"2", "6"};
        runOrder.RunOrderPosition = 1;
        cycle.StartComms(false);
        dispatch.SetAllowList(OscAllowList::Parse("127.0.0.1, 192.168.1.0/24").List);
        dispatch.SetCommandListener(
            [this](const QString& what, const QString& sender) { heard.append(sender + " " + what); });
        gLines = &lines;
        previous = qInstallMessageHandler(Capture);
    }
    ~OscDispatchTest() override {
        qInstallMessageHandler(previous);
        gLines = nullptr;
    }
    OscDrop Handle(const QByteArray& packet, const char* sender = "127.0.0.1") {
        return dispatch.Handle(packet.constData(), static_cast<std::size_t>(packet.size()), From(sender));
    }

    std::int64_t now = 0;
    OscDispatch dispatch{commands, [this] { return now; }};
    QStringList heard;
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

TEST_F(OscDispatchTest, WhatIsDroppedIsDroppedWithItsSenderAndTheSlotStaysEmpty) {
    const QByteArray take = Int("/lecterna/preset/take", 3);
    const QByteArray unterminated = take.left(take.indexOf('\0'));  // the address without its end
    const QByteArray shortArgument = take.left(take.size() - 2);
    const QByteArray noTypeTags("/lecterna/abort\0", 16);
    const QByteArray badTag("/lecterna/abort\0,\x01\0\0", 20);
    struct Case {
        const char* Name;
        QByteArray Packet;
        const char* Sender;
        OscDrop Drop;
    };
    const Case cases[] = {
        {"refused loopback address", take, "127.0.0.2", OscDrop::NotAllowed},
        {"outside the range", take, "192.168.2.1", OscDrop::NotAllowed},
        {"an abort from outside too", Packet("/lecterna/abort"), "10.0.0.1", OscDrop::NotAllowed},
        {"a bundle", Bundle(take), "127.0.0.1", OscDrop::Bundle},
        {"a bundle of an abort", Bundle(Packet("/lecterna/abort")), "127.0.0.1", OscDrop::Bundle},
        {"empty", QByteArray(), "127.0.0.1", OscDrop::Malformed},
        {"not OSC", QByteArray("GET / HTTP/1.1\r\n\r\n"), "127.0.0.1", OscDrop::Malformed},
        {"unterminated address", unterminated, "127.0.0.1", OscDrop::Malformed},
        {"argument cut short", shortArgument, "127.0.0.1", OscDrop::Malformed},
        {"no type tags", noTypeTags, "127.0.0.1", OscDrop::Malformed},
        {"bad type tag", badTag, "127.0.0.1", OscDrop::Malformed},
        {"unknown address", Packet("/lecterna/dance"), "127.0.0.1", OscDrop::UnknownAddress},
        {"a pattern", Packet("/lecterna/*"), "127.0.0.1", OscDrop::UnknownAddress},
        {"float entry", Float("/lecterna/runorder/take", 1.0f), "127.0.0.1", OscDrop::WrongArguments},
        {"float preset", Float("/lecterna/preset/take", 3.0f), "192.168.1.20", OscDrop::WrongArguments},
        {"abort with a button's value", Float("/lecterna/abort", 1.0f), "127.0.0.1", OscDrop::WrongArguments},
        {"next with an argument", Int("/lecterna/runorder/next", 1), "127.0.0.1", OscDrop::WrongArguments},
        // The string lies at four bytes from liblo's argument block, off the alignment of
        // liblo's argument union: read as bytes (UBSan shows a read through the union).
        {"a number and a name",
         Packet("/lecterna/preset/take",
                [](lo_message m) {
                    lo_message_add_int32(m, 1);
                    lo_message_add_string(m, "Chair");
                }),
         "127.0.0.1", OscDrop::WrongArguments},
    };
    for (const Case& c : cases) {
        lines.clear();
        now += 10'000;  // a fresh log window for each case
        EXPECT_EQ(Handle(c.Packet, c.Sender), c.Drop) << c.Name;
        EXPECT_EQ(cycle.PendingCommand(), StandCommand::None) << c.Name;
        ASSERT_EQ(lines.size(), 1) << c.Name;
        EXPECT_TRUE(lines[0].contains(QString::fromLatin1(c.Sender) + ":50000"))
            << c.Name << ": " << qPrintable(lines[0]);
        EXPECT_TRUE(lines[0].contains("dropped")) << c.Name;
    }
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(runOrder.RunOrderPosition, 1);
    EXPECT_EQ(database.DatabaseRow, 1);
}

TEST_F(OscDispatchTest, AllowedVerbsReachTheSlotAndTheOperatorHearsOfThem) {
    EXPECT_EQ(Handle(Int("/lecterna/runorder/take", 2)), OscDrop::None);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::RunOrderTake);
    EXPECT_EQ(runOrder.RunOrderPosition, 2);
    cycle.SetPendingCommand(StandCommand::None);
    EXPECT_EQ(Handle(Str("/lecterna/preset/take", "CHAIR"), "192.168.1.20"), OscDrop::None);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::DatabaseTake);
    EXPECT_EQ(database.DatabaseRow, 3);
    EXPECT_EQ(Handle(Packet("/lecterna/abort")), OscDrop::None);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    // An Abort waits: a take is answered, refused, and leaves it there.
    EXPECT_EQ(Handle(Int("/lecterna/preset/take", 3)), OscDrop::None);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    ASSERT_EQ(heard.size(), 4);
    EXPECT_EQ(heard[0], "127.0.0.1:50000 take run order entry 2 (accepted)");
    EXPECT_EQ(heard[1], "192.168.1.20:50000 take preset named \"CHAIR\" (accepted)");
    EXPECT_EQ(heard[3], "127.0.0.1:50000 take preset 3 (refused)");
}

TEST_F(OscDispatchTest, AFloodIsCountedInTheLogNotWrittenOut) {
    const QByteArray take = Int("/lecterna/preset/take", 3);
    for (int i = 0; i < 10'000; ++i) {
        now = i / 20;  // within half a second
        Handle(take, "127.0.0.2");
        Handle(QByteArray("junk"), "127.0.0.1");
        Handle(take, "127.0.0.1");
    }
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::DatabaseTake);
    EXPECT_LE(lines.size(), 15);  // a few of each of the three kinds
    EXPECT_EQ(heard.size(), 10'000);
    lines.clear();
    now = 1500;
    EXPECT_FALSE(dispatch.FlushLog());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.filter("\"not allowed\"").value(0).contains(" 9995 ")) << qPrintable(lines.join('\n'));
}

}  // namespace
}  // namespace lecterna

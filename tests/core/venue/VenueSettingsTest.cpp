// The venue's keys: which broker addresses are ones (and which text is refused with a reason),
// which room ids topics may carry, [Venue] read and written back with every other key of the
// file kept, and the password file beside the settings: owner and group only whatever the
// umask, its first line read back, a link in its place replaced rather than written through,
// and the password never in a log line.
#include "venue/VenueSettings.h"

#include "TempFolder.h"
#include "shell/CoreLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lecterna {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// ---- broker addresses ----------------------------------------------------------------

struct UrlCase {
    const char* Text;
    std::optional<BrokerAddress> Address;  // none: refused
};

class BrokerUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(BrokerUrl, IsTakenAsTheTableSays) {
    const UrlCase& c = GetParam();
    std::string why = "(not set)";
    const std::optional<BrokerAddress> address = ParseBrokerUrl(c.Text, &why);
    if (c.Address) {
        ASSERT_TRUE(address.has_value()) << c.Text << " refused: " << why;
        EXPECT_EQ(address->Host, c.Address->Host) << c.Text;
        EXPECT_EQ(address->Port, c.Address->Port) << c.Text;
        EXPECT_EQ(address->Tls, c.Address->Tls) << c.Text;
    } else if (address) {
        ADD_FAILURE() << c.Text << " taken as host \"" << address->Host << "\" port " << address->Port;
    } else {
        EXPECT_NE(why, "(not set)") << c.Text << ": refused without a reason";
        EXPECT_FALSE(why.empty()) << c.Text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokerUrl,
    ::testing::Values(
        // The two schemes and their default ports.
        UrlCase{"mqtt://venue-broker", BrokerAddress{"venue-broker", 1883, false}},
        UrlCase{"mqtts://venue-broker", BrokerAddress{"venue-broker", 8883, true}},
        UrlCase{"mqtt://venue-broker:1884", BrokerAddress{"venue-broker", 1884, false}},
        UrlCase{"mqtts://venue-broker:1883", BrokerAddress{"venue-broker", 1883, true}},
        UrlCase{"mqtt://127.0.0.1:1883/", BrokerAddress{"127.0.0.1", 1883, false}},
        UrlCase{"mqtt://broker.venue.example", BrokerAddress{"broker.venue.example", 1883, false}},
        UrlCase{"mqtt://host:1", BrokerAddress{"host", 1, false}},
        UrlCase{"mqtt://host:65535", BrokerAddress{"host", 65535, false}},
        // IPv6 in brackets, taken without them.
        UrlCase{"mqtt://[::1]", BrokerAddress{"::1", 1883, false}},
        UrlCase{"mqtt://[::1]:1999", BrokerAddress{"::1", 1999, false}},
        UrlCase{"mqtts://[fd00:10::5]", BrokerAddress{"fd00:10::5", 8883, true}},
        UrlCase{"mqtts://[fd00:10::5]:9883/", BrokerAddress{"fd00:10::5", 9883, true}},
        // Other schemes and no scheme.
        UrlCase{"", std::nullopt}, UrlCase{"venue-broker:1883", std::nullopt},
        UrlCase{"http://venue-broker", std::nullopt}, UrlCase{"ws://venue-broker:1883", std::nullopt},
        UrlCase{"mqtt:/venue-broker", std::nullopt}, UrlCase{" mqtt://venue-broker", std::nullopt},
        // No host.
        UrlCase{"mqtt://", std::nullopt}, UrlCase{"mqtt://:1883", std::nullopt}, UrlCase{"mqtts:///", std::nullopt},
        UrlCase{"mqtt://[]:1883", std::nullopt},
        // Ports that are none.
        UrlCase{"mqtt://host:", std::nullopt}, UrlCase{"mqtt://host:0", std::nullopt},
        UrlCase{"mqtt://host:65536", std::nullopt}, UrlCase{"mqtt://host:-1", std::nullopt},
        UrlCase{"mqtt://host:+1883", std::nullopt}, UrlCase{"mqtt://host:18a3", std::nullopt},
        UrlCase{"mqtt://host: 1883", std::nullopt}, UrlCase{"mqtt://host:99999999999999999999", std::nullopt},
        UrlCase{"mqtt://host:1883//", std::nullopt}, UrlCase{"mqtt://[::1]:", std::nullopt},
        UrlCase{"mqtt://[::1]:0", std::nullopt},
        // Brackets that do not close or text after them.
        UrlCase{"mqtt://[::1", std::nullopt}, UrlCase{"mqtt://[::1]1883", std::nullopt},
        UrlCase{"mqtt://[::1]x:1883", std::nullopt},
        // An IPv6 address without brackets cannot be told from a host and a port.
        UrlCase{"mqtt://::1", std::nullopt}, UrlCase{"mqtt://fd00::5:1883", std::nullopt},
        // Junk: a user, a path, a query, blanks, control characters.
        UrlCase{"mqtt://user:secret@venue-broker", std::nullopt}, UrlCase{"mqtt://venue-broker/lecterna", std::nullopt},
        UrlCase{"mqtt://venue-broker?x=1", std::nullopt}, UrlCase{"mqtt://venue broker", std::nullopt},
        UrlCase{"mqtt://venue-broker\n", std::nullopt}, UrlCase{"mqtt://venue-broker:1883\r", std::nullopt},
        UrlCase{"mqtt://v\xc3\xa9nue", std::nullopt}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return "case" + std::to_string(info.index); });

// ---- room ids ------------------------------------------------------------------------

TEST(VenueRoomId, OneToThirtyTwoOfLowerCaseDigitsAndHyphens) {
    const std::string longest(32, 'r');
    for (const std::string& room : {std::string("hall-a"), std::string("a"), std::string("0"), std::string("-"),
                                    std::string("room-12-east"), longest})
        EXPECT_TRUE(IsVenueRoomId(room)) << room;
    for (const std::string& room :
         {std::string(), longest + "r", std::string("Hall-A"), std::string("hall_a"), std::string("hall a"),
          std::string("hall/a"), std::string("hall+"), std::string("hall#"), std::string("h\xc3\xa4ll"),
          std::string("hall.a"), std::string("hall-a\n"), std::string("hall\0a", 6)})
        EXPECT_FALSE(IsVenueRoomId(room)) << room;
}

// ---- [Venue] ---------------------------------------------------------------------------

TEST(VenueSettingsFile, AFileWithoutTheSectionGivesTheDefaults) {
    TempFolder dir;
    const std::string ini = dir.File("standlift.ini");
    WriteBytes(ini, "[Main]\r\nTop=1\r\n");
    const VenueSettings loaded = LoadVenueSettings(ini);
    EXPECT_EQ(loaded, VenueSettings{});
    EXPECT_TRUE(loaded.Commands);
    EXPECT_TRUE(loaded.Broker.empty());
    EXPECT_TRUE(loaded.Room.empty());
    EXPECT_EQ(LoadVenueSettings(dir.File("none.ini")), VenueSettings{});
}

TEST(VenueSettingsFile, TheKeysAsAnAdministratorWritesThem) {
    TempFolder dir;
    const std::string ini = dir.File("standlift.ini");
    WriteBytes(ini,
               "[Venue]\r\nBroker=mqtts://venue-broker:8883\r\nRoom=hall-b\r\nRoom Name=Hall B (Z\xc3\xb6\x65)\r\n"
               "User=station-hall-b\r\nCA File=/etc/lecterna/venue-ca.pem\r\nCommands=0\r\n");
    const VenueSettings loaded = LoadVenueSettings(ini);
    EXPECT_EQ(loaded.Broker, "mqtts://venue-broker:8883");
    EXPECT_EQ(loaded.Room, "hall-b");
    EXPECT_EQ(loaded.RoomName, "Hall B (Z\xc3\xb6\x65)");
    EXPECT_EQ(loaded.User, "station-hall-b");
    EXPECT_EQ(loaded.CaFile, "/etc/lecterna/venue-ca.pem");
    EXPECT_FALSE(loaded.Commands);
}

TEST(VenueSettingsFile, SavedAndLoadedBackWithEveryOtherKeyKept) {
    TempFolder dir;
    const std::string ini = dir.File("standlift.ini");
    WriteBytes(ini,
               "[Main]\r\nTop=12\r\n[Venue]\r\nBroker=mqtt://old:1883\r\nLater Key=kept\r\n[Remote]\r\n"
               "Enabled=1\r\nPort=8421\r\n");
    VenueSettings settings;
    settings.Broker = "mqtt://[fd00::5]:1884";
    settings.Room = "hall-c";
    settings.RoomName = "Hall C";
    settings.User = "station-hall-c";
    settings.CaFile = "";
    settings.Commands = false;
    ASSERT_TRUE(SaveVenueSettings(settings, ini));
    EXPECT_EQ(LoadVenueSettings(ini), settings);

    const std::string text = ReadBytes(ini);
    EXPECT_NE(text.find("Top=12"), std::string::npos) << text;
    EXPECT_NE(text.find("Later Key=kept"), std::string::npos) << text;
    EXPECT_NE(text.find("Port=8421"), std::string::npos) << text;
    EXPECT_EQ(text.find("mqtt://old"), std::string::npos) << text;

    settings.Commands = true;
    settings.Room = "hall-d";
    ASSERT_TRUE(SaveVenueSettings(settings, ini));
    EXPECT_EQ(LoadVenueSettings(ini), settings);
}

TEST(VenueSettingsFile, AFileThatIsNotThereIsMade) {
    TempFolder dir;
    const std::string ini = dir.File("standlift.ini");
    VenueSettings settings;
    settings.Broker = "mqtt://127.0.0.1:1883";
    settings.Room = "hall-a";
    ASSERT_TRUE(SaveVenueSettings(settings, ini));
    EXPECT_EQ(LoadVenueSettings(ini), settings);
}

TEST(VenueSettingsFile, AFileThatCannotBeWrittenIsAFailureSaid) {
    TempFolder dir;
    VenueSettings settings;
    settings.Room = "hall-a";
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    const bool saved = SaveVenueSettings(settings, dir.File("no-such-folder/standlift.ini"));
    SetCoreLogSink(old);
    EXPECT_FALSE(saved);
    EXPECT_NE(logged.find("standlift.ini"), std::string::npos) << logged;
}

// ---- the password file -----------------------------------------------------------------

TEST(VenueSecret, LivesBesideTheSettings) {
    EXPECT_EQ(VenueSecretFileName("/var/lib/lecterna/standlift.ini"), "/var/lib/lecterna/venue.secret");
    EXPECT_EQ(VenueSecretFileName("standlift.ini"), "venue.secret");
    EXPECT_EQ(VenueSecretFileName("C:\\ProgramData\\Quorvex\\Lecterna\\standlift.ini"),
              "C:\\ProgramData\\Quorvex\\Lecterna\\venue.secret");
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(VenueSecret, IsOwnerAndGroupReadableOnlyWhateverTheMaskAndReadBack) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        TempFolder dir;
        const std::string ini = dir.File("standlift.ini");
        const mode_t old = ::umask(mask);
        const bool saved = SaveVenueSecret(ini, "s3cret with spaces");
        ::umask(old);
        ASSERT_TRUE(saved) << "umask " << std::oct << mask;
        EXPECT_EQ(ModeOf(dir.File("venue.secret")), 0640u) << "umask " << std::oct << mask;
        EXPECT_EQ(LoadVenueSecret(ini), "s3cret with spaces");
        // Nothing else is left in the folder: no temporary beside it.
        EXPECT_EQ(test::CountFolderEntries(dir.Path()), 1);
    }
}

TEST(VenueSecret, ReplacingAnOpenFileClosesIt) {
    TempFolder dir;
    const std::string ini = dir.File("standlift.ini");
    WriteBytes(dir.File("venue.secret"), "old\n");
    ::chmod(dir.File("venue.secret").c_str(), 0666);
    ASSERT_TRUE(SaveVenueSecret(ini, "new"));
    EXPECT_EQ(ModeOf(dir.File("venue.secret")), 0640u);
    EXPECT_EQ(LoadVenueSecret(ini), "new");
}

TEST(VenueSecret, ALinkInItsPlaceIsReplacedNotWrittenThrough) {
    TempFolder dir;
    const std::string ini = dir.File("standlift.ini");
    WriteBytes(dir.File("victim"), "untouched\n");
    std::filesystem::create_symlink(dir.File("victim"), dir.File("venue.secret"));
    ASSERT_TRUE(SaveVenueSecret(ini, "pw"));
    EXPECT_EQ(ReadBytes(dir.File("victim")), "untouched\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("venue.secret")));
    EXPECT_EQ(ModeOf(dir.File("venue.secret")), 0640u);
    EXPECT_EQ(LoadVenueSecret(ini), "pw");
}

TEST(VenueSecret, OnlyTheFirstLineIsThePassword) {
    struct Case {
        const char* Bytes;
        const char* Password;
    };
    for (const Case& c : {Case{"pw\n", "pw"}, Case{"pw\r\n", "pw"}, Case{"pw", "pw"}, Case{"pw\nsecond\n", "pw"},
                          Case{"\npw\n", ""}, Case{"", ""}, Case{" p w \n", " p w "}}) {
        TempFolder dir;
        WriteBytes(dir.File("venue.secret"), c.Bytes);
        EXPECT_EQ(LoadVenueSecret(dir.File("standlift.ini")), c.Password) << c.Bytes;
    }
    TempFolder none;
    EXPECT_EQ(LoadVenueSecret(none.File("standlift.ini")), "");
}

TEST(VenueSecret, APasswordThatCannotBeWrittenIsNeverLogged) {
    TempFolder dir;
    const std::string password = "Xq7-never-in-a-log";
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    const bool saved = SaveVenueSecret(dir.File("no-such-folder/standlift.ini"), password);
    SetCoreLogSink(old);
    EXPECT_FALSE(saved);
    EXPECT_NE(logged.find("venue.secret"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(password), std::string::npos) << logged;
}

TEST(VenueSecret, APasswordThatCannotBeReadIsNeverLogged) {
    TempFolder dir;
    const std::string password = "Xq7-never-in-a-log";
    // A folder in the file's place: reading it fails after the name was found.
    std::filesystem::create_directory(dir.File("venue.secret"));
    WriteBytes(dir.File("venue.secret/" + password), password);
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    const std::string read = LoadVenueSecret(dir.File("standlift.ini"));
    SetCoreLogSink(old);
    EXPECT_EQ(read, "");
    EXPECT_EQ(logged.find(password), std::string::npos) << logged;
}

}  // namespace
}  // namespace lecterna

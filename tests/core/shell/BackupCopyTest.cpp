// Saves that replace a file this run did not read keep its old content as "<name>.bak":
// the database Save and the run order Save, against files read, unread, equal and missing;
// the older backups numbered on, and links at either name that are not followed.
#include "shell/BackupCopy.h"

#include "presets/PresetDatabase.h"
#include "runorder/RunOrderFile.h"

#include "HostileLink.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lecterna {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

PresetTable OneChair() {
    PresetTable table;
    table[0].ID = u"Chair";
    table[0].Heights = {30, 35, 40, 45, 50, 55, 60, 65};
    return table;
}

TEST(BackupBeforeSave, DatabaseSavedOverAFileNotReadThisRunKeepsIt) {
    TempFolder folder;
    const std::string path = folder.File("Gala.db");
    WriteBytes(path, "[Preset0]\r\nID=Theirs\r\n");
    ASSERT_TRUE(SaveDatabase(OneChair(), path));
    EXPECT_EQ(ReadBytes(path + ".bak"), "[Preset0]\r\nID=Theirs\r\n");
    // From then on the file is ours: a second save keeps no newer backup.
    PresetTable changed = OneChair();
    changed[1].ID = u"Lectern";
    ASSERT_TRUE(SaveDatabase(changed, path));
    EXPECT_EQ(ReadBytes(path + ".bak"), "[Preset0]\r\nID=Theirs\r\n");
}

TEST(BackupBeforeSave, DatabaseReadThisRunIsReplacedWithoutBackup) {
    TempFolder folder;
    const std::string path = folder.File("Gala.db");
    WriteBytes(path, "[Preset0]\r\nID=Ours\r\n");
    PresetTable table;
    ASSERT_EQ(RetrieveDatabase(table, path), DatabaseReadResult::Read);
    table[0].ID = u"Changed";
    ASSERT_TRUE(SaveDatabase(table, path));
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

TEST(BackupBeforeSave, RunOrderSavedOverAnUnreadFileKeepsItUnlessTheBytesAreEqual) {
    TempFolder folder;
    const std::string theirs = folder.File("theirs.ord");
    const std::string same = folder.File("same.ord");
    const std::string fresh = folder.File("fresh.ord");
    WriteBytes(theirs, "Old speaker\r\n");
    WriteBytes(same, "Keynote\r\n");
    RunOrderFile file;
    ASSERT_TRUE(file.SaveRunOrderFile(theirs, {"Keynote"}));
    ASSERT_TRUE(file.SaveRunOrderFile(same, {"Keynote"}));
    ASSERT_TRUE(file.SaveRunOrderFile(fresh, {"Keynote"}));
    EXPECT_EQ(ReadBytes(theirs + ".bak"), "Old speaker\r\n");
    EXPECT_EQ(ReadBytes(theirs), "Keynote\r\n");
    EXPECT_FALSE(std::filesystem::exists(same + ".bak"));
    EXPECT_FALSE(std::filesystem::exists(fresh + ".bak"));
}

TEST(BackupBeforeSave, RunOrderReadThisRunIsReplacedWithoutBackup) {
    TempFolder folder;
    const std::string path = folder.File("gala.ord");
    WriteBytes(path, "Welcome\r\n");
    RunOrderFile file;
    ASSERT_EQ(file.LoadRunOrderFile(folder.Path() + "/./gala.ord").Status, RunOrderReadStatus::Read);
    ASSERT_TRUE(file.SaveRunOrderFile(path, {"Welcome", "Keynote"}));
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

// Each backup moves the older ones on: three generations, the oldest dropped.
TEST(KeepBackup, KeepsThreeNumberedGenerations) {
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    for (const char* content : {"first", "second", "third", "fourth", "fifth"}) {
        WriteBytes(path, content);
        ASSERT_TRUE(KeepBackup(path));
    }
    EXPECT_EQ(ReadBytes(path + ".bak"), "fifth");
    EXPECT_EQ(ReadBytes(path + ".bak1"), "fourth");
    EXPECT_EQ(ReadBytes(path + ".bak2"), "third");
    EXPECT_FALSE(std::filesystem::exists(path + ".bak3"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 4);
}

// Another operator's links: one at the backup's name is moved on as an entry and never
// written through; one in place of the file itself is not read, so nothing it names is
// copied into a backup the group may read, and the save that needed the backup is refused.
TEST(KeepBackup, AnotherOperatorsLinksAreNeitherWrittenNorReadThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link away";
    TempFolder folder;
    const std::string victim = folder.File("operator-a.key");
    WriteBytes(victim, "secret\n");

    const std::string path = folder.File("DBase0.db");
    WriteBytes(path, "[Preset0]\r\nID=Theirs\r\n");
    ASSERT_TRUE(test::PlantLinkAs(test::kOtherOperator, victim, path + ".bak"));
    ASSERT_TRUE(SaveDatabase(OneChair(), path));
    EXPECT_EQ(ReadBytes(victim), "secret\n");
    EXPECT_EQ(ReadBytes(path + ".bak"), "[Preset0]\r\nID=Theirs\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".bak1"));

    const std::string linked = folder.File("Gala.db");
    ASSERT_TRUE(test::PlantLinkAs(test::kOtherOperator, victim, linked));
    EXPECT_FALSE(KeepBackup(linked));
    EXPECT_FALSE(SaveDatabase(OneChair(), linked));
    EXPECT_FALSE(std::filesystem::exists(linked + ".bak"));
    EXPECT_EQ(ReadBytes(victim), "secret\n");
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
}

}  // namespace
}  // namespace lecterna

// Port names to device paths: the data folder's ports/ entries, the ttyS fallback, paths.
#include "platform/SerialDeviceName.h"
#include "platform/SerialDeviceName_posix.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

namespace lecterna {
namespace {

// A COMn name without a ports entry maps to /dev/ttyS(n-1), with the letters' case ignored; COM12
// gives ttyS11. An empty data folder, or one that does not exist, leaves only this fallback.
TEST(SerialDeviceName, ComNumbersWithoutAnEntryMapToTtyS) {
    EXPECT_EQ(SerialDeviceName("COM1", ""), "/dev/ttyS0");
    EXPECT_EQ(SerialDeviceName("COM12", ""), "/dev/ttyS11");
    EXPECT_EQ(SerialDeviceName("com3", ""), "/dev/ttyS2");
    EXPECT_EQ(SerialDeviceName("COM255", "/nonexistent/data/"), "/dev/ttyS254");
}

// A name starting with '/' comes back unchanged, whatever the data folder holds.
TEST(SerialDeviceName, AbsolutePathsAreTakenAsTheyAre) {
    EXPECT_EQ(SerialDeviceName("/dev/ttyUSB0", "/var/lib/x/"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDeviceName("/dev/serial/by-id/usb-Q", ""), "/dev/serial/by-id/usb-Q");
}

// Each of these gives an empty string: no number, COM0 (which would need ttyS-1), a non-digit, a
// sign, a trailing space, another prefix, and a bare device name that is not a path.
TEST(SerialDeviceName, NamesThatAreNotPortsMapToNothing) {
    for (const char* name : {"", "COM", "COM0", "COMx", "COM-1", "COM1 ", "LPT1", "ttyS0"})
        EXPECT_EQ(SerialDeviceName(name, ""), "") << '"' << name << '"';
}

// The entry's own path is returned, not the symlink's target. COM02 still finds ports/COM2, and a
// data folder given without its trailing slash gives the same path. COM1 has no entry here, so it
// falls back to ttyS0.
TEST(SerialDeviceName, PortsFolderEntryWins) {
    const std::string data = ::testing::TempDir() + "serial-names/";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data + "ports");
    std::filesystem::create_symlink("/dev/pts/77", data + "ports/COM2");

    EXPECT_EQ(SerialDeviceName("COM2", data), data + "ports/COM2");
    EXPECT_EQ(SerialDeviceName("COM02", data), data + "ports/COM2");
    EXPECT_EQ(SerialDeviceName("COM2", data.substr(0, data.size() - 1)), data + "ports/COM2");
    EXPECT_EQ(SerialDeviceName("COM1", data), "/dev/ttyS0");
    std::filesystem::remove_all(data);
}

// An entry named in lower case is found for COM7. COM77 does not match com7 and falls back to
// ttyS76.
TEST(SerialDeviceName, PortsFolderEntryInAnyCase) {
    const std::string data = ::testing::TempDir() + "serial-names-case/";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data + "ports");
    std::filesystem::create_symlink("/dev/pts/78", data + "ports/com7");

    EXPECT_EQ(SerialDeviceName("COM7", data), data + "ports/com7");
    EXPECT_EQ(SerialDeviceName("COM77", data), "/dev/ttyS76");
    // With both com7 and COM7 present, the entry whose name matches exactly is chosen.
    std::filesystem::create_symlink("/dev/pts/79", data + "ports/COM7");
    EXPECT_EQ(SerialDeviceName("COM7", data), data + "ports/COM7");  // the exact name first
    std::filesystem::remove_all(data);
}

// A port that was open through its ports/ entry comes back to that entry, whatever stands
// in the folder meanwhile; only an entry of the folder itself (in any case) replaces it.
TEST(SerialDeviceName, AReturningPortKeepsToItsPortsEntry) {
    test::TempFolder folder;
    const std::string data = folder.Path() + "/";
    const std::string entry = data + "ports/COM1";
    // Each case rebuilds ports/ from nothing and then asks for COM1. returnEntry is the entry the
    // port was last opened through, or empty if it was never opened through one.
    const struct {
        const char* what;
        bool folderThere;
        const char* entryThere;  // the entry's name in ports/, or none
        std::string returnEntry;
        std::string expected;
    } cases[] = {
        {"entry there", true, "COM1", entry, entry},
        {"entry gone", true, nullptr, entry, entry},
        {"folder gone", false, nullptr, entry, entry},
        {"entry back in other case", true, "com1", entry, data + "ports/com1"},
        {"never open through an entry", true, nullptr, "", "/dev/ttyS0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the folder first keeps one case's entry from leaking into the next.
        std::filesystem::remove_all(data + "ports");
        if (c.folderThere) std::filesystem::create_directories(data + "ports");
        // The link points at /dev/null; only the entry's presence and the case of its name matter
        // here.
        if (c.entryThere) std::filesystem::create_symlink("/dev/null", data + "ports/" + c.entryThere);
        EXPECT_EQ(ReturningDeviceName("COM1", data, c.returnEntry), c.expected);
    }
    // IsPortsEntry is true for a named entry inside the data folder's ports/. It is false for a
    // device path, for the ports folder itself, and whenever the data folder is empty.
    EXPECT_TRUE(IsPortsEntry(entry, data));
    EXPECT_FALSE(IsPortsEntry("/dev/ttyS0", data));
    EXPECT_FALSE(IsPortsEntry(data + "ports/", data));
    EXPECT_FALSE(IsPortsEntry(entry, ""));
}

// ComPortNumberOf gives 0 both for a missing number and for one too long to hold, the same 0 as
// "not a port". SerialPortsFolder appends ports/ with a single slash, whether or not the data
// folder ends in one.
TEST(SerialDeviceName, PortNumbers) {
    EXPECT_EQ(ComPortNumberOf("COM9"), 9);
    EXPECT_EQ(ComPortNumberOf("Com200"), 200);
    EXPECT_EQ(ComPortNumberOf("COM"), 0);
    EXPECT_EQ(ComPortNumberOf("COM99999999999"), 0);
    EXPECT_EQ(SerialPortsFolder("/srv/lecterna/"), "/srv/lecterna/ports/");
    EXPECT_EQ(SerialPortsFolder("/srv/lecterna"), "/srv/lecterna/ports/");
}

// ---- what counts as a terminal, judged before anything is opened --------------------------

// A pseudo-terminal's secondary side, as the tests and the simulator use: it has no sysfs
// entry and must pass all the same.
class Pty {
public:
    // grantpt and unlockpt must both succeed, after posix_openpt, before ptsname names the
    // secondary side. On any failure FPath stays empty, which the tests assert against. O_NOCTTY
    // keeps it from becoming this process's controlling terminal.
    Pty() : FMaster(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (FMaster >= 0 && ::grantpt(FMaster) == 0 && ::unlockpt(FMaster) == 0) FPath = ::ptsname(FMaster);
    }
    // The secondary path is only usable while this primary descriptor stays open.
    ~Pty() {
        if (FMaster >= 0) ::close(FMaster);
    }
    const std::string& Path() const { return FPath; }

private:
    int FMaster;
    std::string FPath;
};

bool HaveSysfs() { return std::filesystem::is_directory("/sys/dev/char"); }

// The link stands in for a ports entry; IsTerminalDevice follows it to the pseudo-terminal.
TEST(IsTerminalDevice, APseudoTerminalIsOneAndSoIsALinkToIt) {
    Pty pty;
    ASSERT_FALSE(pty.Path().empty());
    EXPECT_TRUE(IsTerminalDevice(pty.Path()));
    test::TempFolder folder;
    std::filesystem::create_symlink(pty.Path(), folder.File("COM1"));
    EXPECT_TRUE(IsTerminalDevice(folder.File("COM1")));
}

TEST(IsTerminalDevice, OtherCharacterDevicesAreNot) {
    // Without sysfs every character device is accepted, as the last test shows, so these checks
    // would fail.
    if (!HaveSysfs()) GTEST_SKIP() << "no sysfs to tell devices apart";
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/urandom"})
        EXPECT_FALSE(IsTerminalDevice(device)) << device;
}

// A regular file, a fifo, a folder, a path that does not exist and a dangling link are all
// rejected.
TEST(IsTerminalDevice, NothingButACharacterDeviceIs) {
    test::TempFolder folder;
    test::WriteBytes(folder.File("regular"), "not a device");
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("missing", folder.File("dangling"));
    for (const std::string& path :
         {folder.File("regular"), folder.File("fifo"), folder.Path(), folder.File("missing"), folder.File("dangling")})
        EXPECT_FALSE(IsTerminalDevice(path)) << path;
}

TEST(IsTerminalDevice, ABlockDeviceIsNot) {
    test::TempFolder folder;
    const std::string node = folder.File("loop0");
    // Making a device node usually needs privileges, so the test is skipped when mknod fails.
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0) GTEST_SKIP() << "cannot make device nodes here";
    EXPECT_FALSE(IsTerminalDevice(node));
}

// The sysfs entry of the device's numbers decides: the same /dev/null is a terminal in a
// sysfs that files 1:3 under the tty class, and not in one that files it under mem.
TEST(IsTerminalDevice, TheSysfsClassOfTheDeviceNumbersDecides) {
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // The device numbers come from st_rdev as "major:minor", the form of the entry names under
    // dev/char.
    const std::string numbers = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    test::TempFolder sys;
    std::filesystem::create_directories(sys.File("class/tty"));
    std::filesystem::create_directories(sys.File("class/mem"));
    std::filesystem::create_directories(sys.File("devices/virtual/x/null"));
    std::filesystem::create_directories(sys.File("dev/char"));
    // The relative link resolves from dev/char, two levels up, to devices/virtual/x/null.
    std::filesystem::create_directory_symlink("../../devices/virtual/x/null", sys.File("dev/char/" + numbers));
    // From devices/virtual/x/null, four levels up reach the fake sysfs root, so subsystem points
    // at class/tty.
    std::filesystem::create_directory_symlink("../../../../class/tty", sys.File("devices/virtual/x/null/subsystem"));
    EXPECT_TRUE(IsTerminalDevice("/dev/null", sys.Path()));
    std::filesystem::remove(sys.File("devices/virtual/x/null/subsystem"));
    // Only the subsystem link changes, so the same device numbers now resolve to the mem class.
    std::filesystem::create_directory_symlink("../../../../class/mem", sys.File("devices/virtual/x/null/subsystem"));
    EXPECT_FALSE(IsTerminalDevice("/dev/null", sys.Path()));
    // With sysfs present but no entry for the numbers, the device is rejected.
    std::filesystem::remove(sys.File("dev/char/" + numbers));
    EXPECT_FALSE(IsTerminalDevice("/dev/null", sys.Path())) << "a device sysfs does not list";
}

TEST(IsTerminalDevice, WithoutSysfsACharacterDeviceIsTrusted) {
    // The empty folder acts as a sysfs root with no dev/char, so any character device passes.
    test::TempFolder sys;
    EXPECT_TRUE(IsTerminalDevice("/dev/null", sys.Path()));
}

}  // namespace
}  // namespace lecterna

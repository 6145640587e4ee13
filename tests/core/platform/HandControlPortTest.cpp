// The hand control's adapter found over fake sysfs trees, and the ports/ name it gets: an
// existing entry that resolves to it, or a new link with the lowest free number from 33.
#include "platform/HandControlPort.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "FakeSysfs.h"
#include "TempFolder.h"

namespace lecterna {
namespace {

namespace fs = std::filesystem;
using test::FakeSysfs;

// The vendor and product every matching adapter is given. The same vendor with another product, as
// on ttyUSB3, must not match.
constexpr char kVendor[] = "0403";
constexpr char kProduct[] = "e7a9";

// Returns the path a ports entry points at, to check where a new link was aimed.
std::string LinkOf(const std::string& path) { return fs::read_symlink(path).string(); }

// An adapter with the hand control's serial number wins over one without. An adapter with a
// different serial number is never taken, even when vendor and product match. With no adapter
// found, no port name is given and the ports folder is not even created.
TEST(LocateHandControl, ChoosesTheAdapterWithTheSerialNumberElseOneWithout) {
    struct Case {
        const char* name;
        bool withSerial;     // ttyUSB1: the hand control's serial number
        bool withoutSerial;  // ttyUSB0: no serial number
        bool otherSerial;    // ttyUSB2: same vendor and product, another serial number
        const char* expected;
    };
    const Case cases[] = {
        {"serial number", true, false, false, "ttyUSB1"},
        {"no serial number", false, true, false, "ttyUSB0"},
        {"both: the serial number wins", true, true, true, "ttyUSB1"},
        {"another serial number only", false, false, true, nullptr},
        {"absent", false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSysfs sys;
        // The machine's own ports and the other boards are decoys that must never be chosen.
        sys.AddMachinePorts();
        sys.AddUsbSerial("ttyACM0", "2341", "0043", std::string("85736323"));  // another maker's board
        sys.AddUsbSerial("ttyUSB3", kVendor, "6001", std::nullopt);            // the maker's usual product
        if (c.withoutSerial) sys.AddUsbSerial("ttyUSB0", kVendor, kProduct, std::nullopt);
        if (c.withSerial) sys.AddUsbSerial("ttyUSB1", kVendor, kProduct, std::string(kHandControlSerial));
        if (c.otherSerial) sys.AddUsbSerial("ttyUSB2", kVendor, kProduct, std::string("A5XK3RJT"));

        const HandControlLocation location = LocateHandControl(sys.Search());
        EXPECT_EQ(location.Found, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(location.Device, sys.Node(c.expected));
            // With no existing entries, the first new name is COM33.
            EXPECT_EQ(location.PortName, std::optional<std::string>("COM33"));
        } else {
            EXPECT_EQ(location.PortName, std::nullopt);
            EXPECT_FALSE(fs::exists(sys.Ports())) << "nothing is written when there is no adapter";
        }
    }
}

// Identity files are compared without regard to case, so "E7A9" matches kProduct.
TEST(LocateHandControl, IdentityIsReadWithoutRegardToCase) {
    FakeSysfs sys;
    sys.AddUsbSerial("ttyUSB0", "0403", "E7A9", std::string(kHandControlSerial));
    EXPECT_TRUE(LocateHandControl(sys.Search()).Found);
}

// An entry that already resolves to the adapter, directly or through its by-id link, gives that
// name unchanged, lower case included. COM1 points elsewhere, so two entries remain.
TEST(LocateHandControl, AnExistingPortsEntryNamesTheAdapter) {
    struct Case {
        const char* name;
        const char* entry;
        bool throughById;
    };
    const Case cases[] = {
        {"directly", "COM5", false},
        {"through by-id", "COM5", true},
        {"lower-case name", "com7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSysfs sys;
        sys.AddUsbSerial("ttyUSB0", kVendor, kProduct, std::string(kHandControlSerial));
        const std::string byId = sys.AddById("usb-Quorvex_Hand_Control_00000001A-if00-port0", "ttyUSB0");
        sys.AddPort("COM1", "/dev/pts/9");
        sys.AddPort(c.entry, c.throughById ? byId : sys.Node("ttyUSB0"));

        const HandControlLocation location = LocateHandControl(sys.Search());
        EXPECT_TRUE(location.Found);
        EXPECT_EQ(location.PortName, std::optional<std::string>(c.entry));
        EXPECT_FALSE(location.LinkMade);
        EXPECT_EQ(test::CountFolderEntries(sys.Ports()), 2) << "no link is added";
    }
}

// Numbers are compared as numbers: COM9 comes before COM40, although text order would put COM40
// first.
TEST(LocateHandControl, TheLowestOfSeveralEntriesIsTaken) {
    FakeSysfs sys;
    sys.AddUsbSerial("ttyUSB0", kVendor, kProduct, std::nullopt);
    sys.AddPort("COM40", sys.Node("ttyUSB0"));
    sys.AddPort("COM9", sys.Node("ttyUSB0"));
    EXPECT_EQ(LocateHandControl(sys.Search()).PortName, std::optional<std::string>("COM9"));
}

// Numbers 33 to 36 are all taken: by a dangling link, a loop, a regular file and a mixed-case
// name. COM037 is not a port name, so the lowest free number is 37. The new link points at this
// adapter's by-id path, not at the other adapter's.
TEST(LocateHandControl, ANewLinkTakesTheLowestFreeNumberFrom33AndTheStablePath) {
    FakeSysfs sys;
    sys.AddUsbSerial("ttyUSB0", kVendor, kProduct, std::string(kHandControlSerial));
    const std::string byId = sys.AddById("usb-Quorvex_Hand_Control_00000001A-if00-port0", "ttyUSB0");
    sys.AddById("usb-Other_Adapter-if00-port0", "ttyUSB9");
    sys.AddPort("COM1", "/dev/pts/9");            // the machine's own numbers stay out of it
    sys.AddPort("COM33", "/dev/ttyUSB7");         // dangling: taken all the same
    sys.AddPort("COM34", sys.Ports() + "COM34");  // a loop
    test::WriteBytes(sys.Ports() + "COM35", "");  // a regular file
    sys.AddPort("cOm36", "/dev/ttyUSB6");         // any case counts as taken
    sys.AddPort("COM037", "/dev/ttyUSB6");        // not a port name: 37 stays free
    sys.AddPort("notes", "/dev/null");

    const HandControlLocation location = LocateHandControl(sys.Search());
    EXPECT_TRUE(location.Found);
    EXPECT_EQ(location.PortName, std::optional<std::string>("COM37"));
    EXPECT_TRUE(location.LinkMade);
    EXPECT_EQ(LinkOf(sys.Ports() + "COM37"), byId);
    EXPECT_FALSE(location.Notes.empty()) << "the loop and the dangling links are noted";
    // Eight entries: the seven set up above plus COM37. The regular file keeps its empty content.
    EXPECT_EQ(test::CountFolderEntries(sys.Ports()), 8) << "the one link and nothing else";
    EXPECT_EQ(test::ReadBytes(sys.Ports() + "COM35"), "");

    // The next lookup finds the link it made.
    const HandControlLocation again = LocateHandControl(sys.Search());
    // The second lookup finds COM37 as an existing entry that resolves to the adapter, so it makes
    // no link.
    EXPECT_EQ(again.PortName, std::optional<std::string>("COM37"));
    EXPECT_FALSE(again.LinkMade);
}

// Without a by-id entry for the adapter, the new link points straight at its device node.
TEST(LocateHandControl, WithoutAStablePathTheLinkGoesToTheDeviceNode) {
    FakeSysfs sys;
    sys.AddUsbSerial("ttyUSB0", kVendor, kProduct, std::nullopt);
    const HandControlLocation location = LocateHandControl(sys.Search());
    ASSERT_EQ(location.PortName, std::optional<std::string>("COM33"));
    EXPECT_EQ(LinkOf(sys.Ports() + "COM33"), sys.Node("ttyUSB0"));
}

// With makeLink false, the adapter is still found, but no name is given and the ports folder is
// never created.
TEST(LocateHandControl, InSerialModeNoLinkIsMade) {
    FakeSysfs sys;
    sys.AddUsbSerial("ttyUSB0", kVendor, kProduct, std::nullopt);
    const HandControlLocation location = LocateHandControl(sys.Search(/*makeLink=*/false));
    EXPECT_TRUE(location.Found);
    EXPECT_EQ(location.PortName, std::nullopt);
    EXPECT_FALSE(fs::exists(sys.Ports()));
}

// In each of the three cases a ports link cannot be made, yet the adapter is still reported as
// found.
TEST(LocateHandControl, ADataFolderThatCannotBeWrittenGivesNoPortName) {
    FakeSysfs sys;
    sys.AddUsbSerial("ttyUSB0", kVendor, kProduct, std::nullopt);
    {
        SCOPED_TRACE("ports is a regular file");
        test::WriteBytes(sys.Data() + "ports", "not a folder");
        const HandControlLocation location = LocateHandControl(sys.Search());
        EXPECT_TRUE(location.Found);
        EXPECT_EQ(location.PortName, std::nullopt);
        EXPECT_FALSE(location.Notes.empty());
        // The file in the way of the ports folder is left untouched.
        EXPECT_EQ(test::ReadBytes(sys.Data() + "ports"), "not a folder");
    }
    {
        // Refused even to root, which every permission bit lets through.
        SCOPED_TRACE("read-only file system");
        HandControlSearch search = sys.Search();
        search.DataFolder = "/proc/self/";
        const HandControlLocation location = LocateHandControl(search);
        EXPECT_TRUE(location.Found);
        EXPECT_EQ(location.PortName, std::nullopt);
        EXPECT_FALSE(location.Notes.empty());
    }
    {
        SCOPED_TRACE("no data folder");
        HandControlSearch search = sys.Search();
        // An empty data folder gives no name at all.
        search.DataFolder.clear();
        EXPECT_EQ(LocateHandControl(search).PortName, std::nullopt);
    }
}

// A device link to a missing path, a USB device without idProduct and a device link that loops are
// each skipped rather than stopping the search. So at first nothing is found.
TEST(LocateHandControl, BrokenSysfsEntriesAreSkipped) {
    FakeSysfs sys;
    // A tty whose device vanished, one whose USB device lost its identity files, and a
    // device link that loops.
    fs::create_directories(sys.Sys() + "/class/tty/ttyUSB5");
    fs::create_directory_symlink("/nonexistent/device", sys.Sys() + "/class/tty/ttyUSB5/device");
    sys.AddUsbSerial("ttyUSB6", kVendor, kProduct, std::nullopt);
    fs::remove(sys.Sys() + "/devices/pci0000:00/0000:00:14.0/usb1/1-1/idProduct");
    fs::create_directories(sys.Sys() + "/class/tty/ttyUSB7");
    // The relative target "device" resolves to the link itself, which forms the loop.
    fs::create_directory_symlink("device", sys.Sys() + "/class/tty/ttyUSB7/device");
    EXPECT_FALSE(LocateHandControl(sys.Search()).Found);

    sys.AddUsbSerial("ttyUSB8", kVendor, kProduct, std::nullopt);
    // A valid adapter added after the broken entries is still found.
    EXPECT_EQ(LocateHandControl(sys.Search()).Device, sys.Node("ttyUSB8"));

    HandControlSearch missing = sys.Search();
    missing.SysfsRoot = sys.Sys() + "/gone";
    // A sysfs root that does not exist gives no adapter and leaves a note.
    const HandControlLocation none = LocateHandControl(missing);
    EXPECT_FALSE(none.Found);
    EXPECT_FALSE(none.Notes.empty());
}

// ttyUSB2 is chosen before ttyUSB10 because names compare by number, where text order would
// reverse them.
TEST(LocateHandControl, TtyNamesAreTakenInNumberOrder) {
    FakeSysfs sys;
    sys.AddUsbSerial("ttyUSB10", kVendor, kProduct, std::nullopt);
    sys.AddUsbSerial("ttyUSB2", kVendor, kProduct, std::nullopt);
    EXPECT_EQ(LocateHandControl(sys.Search()).Device, sys.Node("ttyUSB2"));
}

}  // namespace
}  // namespace lecterna

// Port names to device paths: the data folder's ports/ entries, the ttyS fallback, paths.
#include "platform/SerialDeviceName.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lecterna {
namespace {

TEST(SerialDeviceName, ComNumbersWithoutAnEntryMapToTtyS) {
    EXPECT_EQ(SerialDeviceName("COM1", ""), "/dev/ttyS0");
    EXPECT_EQ(SerialDeviceName("COM12", ""), "/dev/ttyS11");
    EXPECT_EQ(SerialDeviceName("com3", ""), "/dev/ttyS2");
    EXPECT_EQ(SerialDeviceName("COM255", "/nonexistent/data/"), "/dev/ttyS254");
}

TEST(SerialDeviceName, AbsolutePathsAreTakenAsTheyAre) {
    EXPECT_EQ(SerialDeviceName("/dev/ttyUSB0", "/var/lib/x/"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDeviceName("/dev/serial/by-id/usb-Q", ""), "/dev/serial/by-id/usb-Q");
}

TEST(SerialDeviceName, NamesThatAreNotPortsMapToNothing) {
    for (const char* name : {"", "COM", "COM0", "COMx", "COM-1", "COM1 ", "LPT1", "ttyS0"})
        EXPECT_EQ(SerialDeviceName(name, ""), "") << '"' << name << '"';
}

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

TEST(SerialDeviceName, PortsFolderEntryInAnyCase) {
    const std::string data = ::testing::TempDir() + "serial-names-case/";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data + "ports");
    std::filesystem::create_symlink("/dev/pts/78", data + "ports/com7");

    EXPECT_EQ(SerialDeviceName("COM7", data), data + "ports/com7");
    EXPECT_EQ(SerialDeviceName("COM77", data), "/dev/ttyS76");
    std::filesystem::create_symlink("/dev/pts/79", data + "ports/COM7");
    EXPECT_EQ(SerialDeviceName("COM7", data), data + "ports/COM7");  // the exact name first
    std::filesystem::remove_all(data);
}

TEST(SerialDeviceName, PortNumbers) {
    EXPECT_EQ(ComPortNumberOf("COM9"), 9);
    EXPECT_EQ(ComPortNumberOf("Com200"), 200);
    EXPECT_EQ(ComPortNumberOf("COM"), 0);
    EXPECT_EQ(ComPortNumberOf("COM99999999999"), 0);
    EXPECT_EQ(SerialPortsFolder("/srv/lecterna/"), "/srv/lecterna/ports/");
    EXPECT_EQ(SerialPortsFolder("/srv/lecterna"), "/srv/lecterna/ports/");
}

}  // namespace
}  // namespace lecterna

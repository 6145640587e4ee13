// A fake sysfs and /dev in a temporary folder, laid out as the kernel lays out USB serial
// adapters (class/tty/<tty> → devices/.../<interface>/<tty>/tty/<tty>, device → the port),
// with a data folder beside them: for the hand-control lookup's tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "TempFolder.h"
#include "platform/HandControlPort.h"

namespace lecterna::test {

class FakeSysfs {
public:
    FakeSysfs() {
        std::filesystem::create_directories(Sys() + "/class/tty");
        std::filesystem::create_directories(Dev());
        std::filesystem::create_directories(Data());
    }

    std::string Sys() const { return FRoot.File("sys"); }
    std::string Dev() const { return FRoot.File("dev"); }
    std::string Data() const { return FRoot.File("data") + "/"; }
    std::string Ports() const { return Data() + "ports/"; }
    std::string Node(const std::string& tty) const { return Dev() + "/" + tty; }

    HandControlSearch Search(bool makeLink = true) const {
        HandControlSearch search;
        search.SysfsRoot = Sys();
        search.DevRoot = Dev();
        search.DataFolder = Data();
        search.MakeLink = makeLink;
        return search;
    }

    // A USB serial adapter on its own USB port, with its tty and its /dev node.
    void AddUsbSerial(const std::string& tty, const std::string& vendor, const std::string& product,
                      const std::optional<std::string>& serial) {
        namespace fs = std::filesystem;
        const std::string usb = "1-" + std::to_string(++FUsbPorts);
        const std::string device = Sys() + "/devices/pci0000:00/0000:00:14.0/usb1/" + usb;
        const std::string port = device + "/" + usb + ":1.0/" + tty;
        fs::create_directories(port + "/tty/" + tty);
        WriteBytes(device + "/idVendor", vendor + "\n");
        WriteBytes(device + "/idProduct", product + "\n");
        if (serial) WriteBytes(device + "/serial", *serial + "\n");
        fs::create_directory_symlink("../..", port + "/tty/" + tty + "/device");
        fs::create_directory_symlink(
            "../../devices/pci0000:00/0000:00:14.0/usb1/" + usb + "/" + usb + ":1.0/" + tty + "/tty/" + tty,
            Sys() + "/class/tty/" + tty);
        WriteBytes(Node(tty), "");
    }

    // A machine port (no USB device above it) and a virtual console (no device at all).
    void AddMachinePorts() {
        namespace fs = std::filesystem;
        const std::string serial = Sys() + "/devices/platform/serial8250/tty/ttyS0";
        fs::create_directories(serial);
        fs::create_directory_symlink("../..", serial + "/device");
        fs::create_directory_symlink("../../devices/platform/serial8250/tty/ttyS0", Sys() + "/class/tty/ttyS0");
        fs::create_directories(Sys() + "/class/tty/tty1");
        WriteBytes(Node("ttyS0"), "");
    }

    // /dev/serial/by-id/<name> → the tty's node, as udev makes it.
    std::string AddById(const std::string& name, const std::string& tty) {
        std::filesystem::create_directories(Dev() + "/serial/by-id");
        const std::string link = Dev() + "/serial/by-id/" + name;
        std::filesystem::create_symlink("../../" + tty, link);
        return link;
    }

    void AddPort(const std::string& name, const std::string& target) {
        std::filesystem::create_directories(Ports());
        std::filesystem::create_symlink(target, Ports() + name);
    }

private:
    TempFolder FRoot;
    int FUsbPorts = 0;
};

}  // namespace lecterna::test

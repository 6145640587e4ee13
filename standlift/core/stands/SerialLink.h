// The serial port as the poll cycle uses it. TComm32 implements it; unit tests of the
// cycle may use a recording link, end-to-end tests use TComm32 on a pseudo-terminal.
#pragma once

#include <cstdint>
#include <string>

namespace lecterna {

class SerialLink {
public:
    virtual ~SerialLink() = default;

    // Sets the controller's line (9600 baud, eight data bits) and the port name, e.g. "COM1".
    virtual void PrepareLine(const std::string& commPort) = 0;
    virtual bool StartComm() = 0;
    virtual void StopComm() = 0;
    // Queues a copy of the bytes for the writer; false when the port is closed.
    virtual bool WriteCommData(const char* data, std::uint16_t size) = 0;
    // Queues a query frame unless an earlier query still waits to be written; false when
    // it was not queued. A link without a queue of its own writes it as any other frame.
    virtual bool WriteQueryData(const char* data, std::uint16_t size) { return WriteCommData(data, size); }
    // Drops what is queued for the line and what the driver has not sent yet, so that the
    // frames written next (an Abort's) go out first.
    virtual void DiscardWrites() {}
    // After the device went away: have the owner told (DeviceReturned) once it is back.
    // A link without such a watch does nothing.
    virtual void AwaitDevice(bool /*checkNow*/) {}
};

}  // namespace lecterna

// The program's teleprompter link on the session bus.
#include "ProgramTeleprompter.h"

#include "TeleprompterBus.h"

namespace lecterna {

// Wrapping the bus in this struct lets the header name the transport only by a forward
// declaration.
struct ProgramTeleprompter::TTransport {
    TeleprompterBus Bus;
};

// The bus is built directly into the struct from one links value; takePreset and service are
// moved, not copied.
ProgramTeleprompter::ProgramTeleprompter(const Settings& values, const PresetTable& presets,
                                         std::function<void(int n)> takePreset, std::string service)
    : FTransport(new TTransport{
          TeleprompterBus(TeleprompterBusLinks{values, presets, std::move(takePreset), std::move(service)})}) {}

ProgramTeleprompter::~ProgramTeleprompter() = default;

// The reference stays valid for as long as this object lives.
CuewiseLink& ProgramTeleprompter::Link() { return FTransport->Bus.Link(); }

}  // namespace lecterna

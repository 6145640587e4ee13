// The program's teleprompter link over DDE. The link is plain Win32 and logs through the
// core, so its logging category is defined here.
#include "ProgramTeleprompter.h"

#include "TeleprompterDde.h"

Q_LOGGING_CATEGORY(lcTeleprompterLink, "lecterna.link")

namespace lecterna {

struct ProgramTeleprompter::TTransport {
    TeleprompterDde Dde;
};

ProgramTeleprompter::ProgramTeleprompter(const Settings& values, const PresetTable& presets,
                                         std::function<void(int n)> takePreset, std::string service)
    : FTransport(new TTransport{
          TeleprompterDde(TeleprompterDdeLinks{values, presets, std::move(takePreset), std::move(service)})}) {}

ProgramTeleprompter::~ProgramTeleprompter() = default;

CuewiseLink& ProgramTeleprompter::Link() { return FTransport->Dde.Link(); }

}  // namespace lecterna

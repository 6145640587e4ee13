// What the stand takes ask of the teleprompter link: tell the teleprompter program which
// speaker was just taken. The link itself (server, client, transport) implements it.
#pragma once

#include <string>

namespace lecterna {

class TeleprompterLink {
public:
    virtual ~TeleprompterLink() = default;

    // Pokes the text, in the system's 8-bit code page, to the teleprompter program.
    virtual void DdeSend(const std::string& text8bit) = 0;
};

}  // namespace lecterna

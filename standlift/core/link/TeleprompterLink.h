// What the stand takes ask of the teleprompter link: tell the teleprompter program which
// speaker was just taken. The link itself (server, client, transport) implements it.
#pragma once

#include <string>

namespace lecterna {

class TeleprompterLink {
public:
    virtual ~TeleprompterLink() = default;

    // Pokes the text (UTF-8, as the program holds text) to the teleprompter program, in the
    // system's 8-bit code page.
    virtual void DdeSend(const std::string& text) = 0;
};

}  // namespace lecterna

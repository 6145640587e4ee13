// The standard error box (OK button) as the core asks for it; the windows show it.
#pragma once

#include <string>

namespace lecterna {

class ErrorPrompt {
public:
    virtual ~ErrorPrompt() = default;

    virtual void ShowError(const std::string& text) = 0;
};

}  // namespace lecterna

// The standard error box of the Linux twin: a modal critical message box over a window.
#pragma once

#include "ProbeRun.h"

class QWidget;

namespace dirprobe {

class QtErrorBox final : public ErrorBox {
public:
    explicit QtErrorBox(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void ShowError(std::string_view text) override;

private:
    QWidget* owner_;
};

}  // namespace dirprobe

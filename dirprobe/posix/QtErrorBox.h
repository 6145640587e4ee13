// The standard error box of the Linux twin: a modal critical message box over a window.
#pragma once

#include "ProbeRun.h"

class QWidget;

namespace dirprobe {

class QtErrorBox final : public ErrorBox {
public:
    explicit QtErrorBox(QWidget* owner = nullptr) : FOwner(owner) {}
    void SetOwner(QWidget* owner) { FOwner = owner; }
    void ShowError(std::string_view text) override;

private:
    QWidget* FOwner;
};

}  // namespace dirprobe

// The base of the database and run order windows: an always-on-top window with a title,
// system menu, minimise and close box; F1 anywhere in it asks for its help topic; its
// activation reaches the window as FormActivate / FormDeactivate; its Print button's signal.
#pragma once

#include <QWidget>

#include <functional>

namespace lecterna {

class TToolWindow : public QWidget {
    Q_OBJECT

public:
    TToolWindow(int helpTopic, QWidget* parent);

signals:
    void printRequested();
    void helpRequested(int topic);

protected:
    virtual void FormActivate() = 0;
    virtual void FormDeactivate() = 0;

    // Runs `fit` unless a fit is running already: fitting a column resizes the grid, and a
    // resized grid asks for a fit again.
    void FitColumnsOnce(const std::function<void()>& fit);

    bool event(QEvent* event) override;

private:
    bool FFitting = false;
};

}  // namespace lecterna

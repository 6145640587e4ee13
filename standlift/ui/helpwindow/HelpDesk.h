// What the windows' Help buttons and F1 reach: opens Standlift.chm beside the program when
// help is first asked for, shows the topic of a context number in the help window, and
// reports a missing or damaged help file as an error instead of showing an empty window.
// On Windows the system's own help viewer shows the topic (HelpDesk_win.cpp); elsewhere the
// program's help window over chmlib (HelpDesk_posix.cpp).
#pragma once

#include <QObject>

#include <memory>
#include <string>

namespace lecterna {

class OperatorPrompt;
class THelpWindow;

class HelpDesk final : public QObject {
    Q_OBJECT

public:
    // `exeFolder` holds the help file (its name compared without regard to case); errors go
    // to `prompt`'s error box.
    HelpDesk(std::string exeFolder, OperatorPrompt& prompt, QObject* parent = nullptr);
    ~HelpDesk() override;

    // The program's own help window, once a topic has been shown; null before, and always
    // on Windows, where the system's viewer shows the topics.
    THelpWindow* Window() const;

public slots:
    // Shows the topic that `contextNumber` (10, 20, 30) names, bringing the window forward.
    // False when it could not, after the error box.
    bool ShowContext(int contextNumber);

private:
    struct TViewer;  // what shows the topics: the platform's (HelpDesk_posix.cpp, HelpDesk_win.cpp)

    std::string FExeFolder;
    OperatorPrompt& FPrompt;
    std::unique_ptr<TViewer> FViewer;
};

}  // namespace lecterna

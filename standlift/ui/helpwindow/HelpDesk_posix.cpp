// The help file is opened on the first request, not at start-up: start-up only checks that
// it is there. A file that failed to open is tried again at the next request.
#include "helpwindow/HelpDesk.h"

#include "shell/OperatorPrompt.h"

#include "help/HelpFile.h"
#include "helpwindow/HelpWindow.h"
#include "shell/DataLocations.h"
#include "widgets/LogCategories.h"

namespace lecterna {

struct HelpDesk::TViewer {
    // Opens the help file unless it is open; false after the error box.
    bool OpenFile(const std::string& exeFolder, OperatorPrompt& prompt);

    std::unique_ptr<HelpFile> FFile;
    std::unique_ptr<THelpWindow> FWindow;  // declared after the file it reads, so it goes first
};

HelpDesk::HelpDesk(std::string exeFolder, OperatorPrompt& prompt, QObject* parent)
    : QObject(parent), FExeFolder(std::move(exeFolder)), FPrompt(prompt), FViewer(std::make_unique<TViewer>()) {}

HelpDesk::~HelpDesk() = default;

THelpWindow* HelpDesk::Window() const { return FViewer->FWindow.get(); }

bool HelpDesk::TViewer::OpenFile(const std::string& exeFolder, OperatorPrompt& prompt) {
    if (FFile) return true;
    const std::string path = FindHelpFile(exeFolder).value_or(exeFolder + "Standlift.chm");
    HelpOpenResult opened = HelpFile::Open(path);
    if (!opened.File) {
        // The box names the file; the log keeps the cause for the administrator.
        qCWarning(lcHelp, "help file does not open: %s", opened.Error.c_str());
        prompt.ShowError(opened.Error);
        return false;
    }
    FFile = std::move(opened.File);
    return true;
}

bool HelpDesk::ShowContext(int contextNumber) {
    if (!FViewer->OpenFile(FExeFolder, FPrompt)) return false;
    const HelpFile& file = *FViewer->FFile;
    std::unique_ptr<THelpWindow>& window = FViewer->FWindow;
    const std::optional<std::string> topic = file.TopicOfContext(contextNumber);
    if (!topic) {
        qCWarning(lcHelp, "%s has no topic for context number %d", file.Path().c_str(), contextNumber);
        FPrompt.ShowError("The help file " + file.Path() + " has no topic for context number " +
                          std::to_string(contextNumber) + ".");
        return false;
    }
    if (!window) window = std::make_unique<THelpWindow>(file);
    if (!window->ShowTopicPath(*topic)) {
        qCWarning(lcHelp, "%s: topic %s does not read", file.Path().c_str(), topic->c_str());
        FPrompt.ShowError("Unable to read the help file " + file.Path() + ": the topic " + *topic + " is damaged.");
        return false;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

}  // namespace lecterna

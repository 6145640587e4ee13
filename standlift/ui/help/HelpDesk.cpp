// The help file is opened on the first request, not at start-up: start-up only checks that
// it is there. A file that failed to open is tried again at the next request.
#include "help/HelpDesk.h"

#include "shell/OperatorPrompt.h"

#include "help/HelpFile.h"
#include "help/HelpWindow.h"
#include "shell/DataLocations.h"
#include "widgets/LogCategories.h"

namespace lecterna {

HelpDesk::HelpDesk(std::string exeFolder, OperatorPrompt& prompt, QObject* parent)
    : QObject(parent), FExeFolder(std::move(exeFolder)), FPrompt(prompt) {}

HelpDesk::~HelpDesk() = default;

bool HelpDesk::OpenFile() {
    if (FFile) return true;
    const std::string path = FindHelpFile(FExeFolder).value_or(FExeFolder + "Standlift.chm");
    HelpOpenResult opened = HelpFile::Open(path);
    if (!opened.File) {
        // The box names the file; the log keeps the cause for the administrator.
        qCWarning(lcHelp, "help file does not open: %s", opened.Error.c_str());
        FPrompt.ShowError(opened.Error);
        return false;
    }
    FFile = std::move(opened.File);
    return true;
}

bool HelpDesk::ShowContext(int contextNumber) {
    if (!OpenFile()) return false;
    const std::optional<std::string> topic = FFile->TopicOfContext(contextNumber);
    if (!topic) {
        qCWarning(lcHelp, "%s has no topic for context number %d", FFile->Path().c_str(), contextNumber);
        FPrompt.ShowError("The help file " + FFile->Path() + " has no topic for context number " +
                          std::to_string(contextNumber) + ".");
        return false;
    }
    if (!FWindow) FWindow = std::make_unique<THelpWindow>(*FFile);
    if (!FWindow->ShowTopicPath(*topic)) {
        qCWarning(lcHelp, "%s: topic %s does not read", FFile->Path().c_str(), topic->c_str());
        FPrompt.ShowError("Unable to read the help file " + FFile->Path() + ": the topic " + *topic + " is damaged.");
        return false;
    }
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
    return true;
}

}  // namespace lecterna

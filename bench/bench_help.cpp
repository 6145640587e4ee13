// Help window figures on the offscreen platform: a Help request (help file opened, window
// built, topic 10 loaded) to the topic's first paint, each with a fresh help desk; and the
// help file's opening and first search alone. Prints figures; asserts none.
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTextBrowser>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ScriptedPrompt.h"
#include "help/HelpFile.h"
#include "helpwindow/HelpBrowser.h"
#include "helpwindow/HelpDesk.h"
#include "helpwindow/HelpWindow.h"

namespace {

// Takes the samples by value, so sorting leaves the caller's vector alone, and needs at least one
// sample. The median is the middle value for an odd count and the mean of the two middle values
// for an even count. For example, {1, 2, 3, 9} gives (2 + 3) / 2 = 2.5.
void Print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    std::printf("  %-48s median %7.2f ms  min %7.2f  max %7.2f  (n=%zu)\n", what, median, ms.front(), ms.back(),
                ms.size());
}

}  // namespace

int main(int argc, char* argv[]) {
    // This must run before QApplication is constructed, because the platform plugin is chosen
    // there. A platform the caller has already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string chm = STANDLIFT_CHM;
    // The folder, with a trailing slash, is what HelpDesk is given. The file itself is opened
    // directly only in the first loop.
    const std::string folder = std::filesystem::path(chm).parent_path().string() + "/";
    constexpr int kRuns = 20;
    std::printf("Help window over %s (%ju bytes), %s platform\n", chm.c_str(),
                static_cast<std::uintmax_t>(std::filesystem::file_size(chm)), qPrintable(QApplication::platformName()));

    std::vector<double> open, search, firstPaint, nextTopic;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        // nsecsElapsed() / 1e6 records milliseconds with a fraction. A failed open prints its
        // Error text and ends the run with 1.
        lecterna::HelpOpenResult opened = lecterna::HelpFile::Open(chm);
        open.push_back(clock.nsecsElapsed() / 1e6);
        if (!opened.File) {
            std::fprintf(stderr, "%s\n", opened.Error.c_str());
            return 1;
        }
        clock.restart();
        // The clock restarts, so the search is timed on its own. An empty result is reported but
        // still counted.
        const auto hits = opened.File->Search("serial line");
        search.push_back(clock.nsecsElapsed() / 1e6);
        if (hits.empty()) std::fprintf(stderr, "search found nothing\n");
    }

    // A fresh prompt and desk each run keep any window or open file from carrying over. The clock
    // starts before ShowContext, so opening and building the window are both timed.
    for (int i = 0; i < kRuns; ++i) {
        lecterna::test::ScriptedPrompt prompt;
        lecterna::HelpDesk desk(folder, prompt);
        bool painted = false;
        QElapsedTimer clock;
        clock.start();
        if (!desk.ShowContext(10)) return 1;
        // The browser is found by its object name. Connecting after ShowContext still catches the
        // first paint, because painting happens in the processEvents loop below, 5 ms per pass.
        auto* view = desk.Window()->findChild<lecterna::HelpBrowser*>(QStringLiteral("TopicView"));
        QObject::connect(view, &lecterna::HelpBrowser::Painted, [&] { painted = true; });
        // One deadline covers both waits, so the second topic gets whatever is left of the 5 s.
        const QDeadlineTimer deadline(5000);
        while (!painted && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!painted) {
            std::fprintf(stderr, "the topic was not painted within 5 s\n");
            return 1;
        }
        firstPaint.push_back(clock.nsecsElapsed() / 1e6);

        // A second topic in the open window: what F1 in another window costs.
        painted = false;
        clock.restart();
        desk.ShowContext(20);
        while (!painted && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        nextTopic.push_back(clock.nsecsElapsed() / 1e6);
    }
    // Printing happens after all runs, so output never falls inside a timed span.
    Print("help file opened and checked", open);
    Print("first search over every topic (\"serial line\")", search);
    Print("Help request to first topic painted  <- open", firstPaint);
    Print("another topic in the open window, painted", nextTopic);
    return 0;
}

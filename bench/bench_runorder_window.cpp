// A large run order through the assembled program, offscreen: the time the user-interface
// thread is held by Retr of the file (until the grid has painted), by the close (the
// settings file takes every entry), and by the next start (windows built from the settings).
// Prints figures; asserts nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedPrompt.h"
#include "StandliftProgram.h"
#include "mainwindow/ConfMain.h"
#include "runorderwindow/ConfRun.h"
#include "shell/DataLocations.h"

namespace {

using lecterna::DataLocations;
using lecterna::StandliftProgram;
using lecterna::test::ScriptedPrompt;

// Milliseconds the call holds the thread, the events it leaves behind (repaints) included.
template <typename Step>
double HeldMs(Step step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    std::vector<double> Retr, Close, Start;
    std::uintmax_t SettingsBytes = 0;
};

void RunOnce(std::size_t entries, Figures& figures) {
    QTemporaryDir root;
    const DataLocations where =
        lecterna::MakeDataLocations(root.filePath("exe").toStdString(), root.path().toStdString());
    std::filesystem::create_directories(where.RunOrderFolder);
    for (const char* name : {"standlift.ini", "standlift.msg"})
        std::filesystem::copy_file(std::string(LECTERNA_SOURCE_DIR "/data/") + name, where.DataFolder + name);
    std::filesystem::copy_file(LECTERNA_SOURCE_DIR "/data/demo/DBase0.db", where.DefaultDatabaseFileName);
    const std::string file = where.RunOrderFolder + "/Large.ord";
    {
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < entries; ++i) out << (i % 500) << "\r\n";
    }

    {
        auto prompt = std::make_unique<ScriptedPrompt>();
        prompt->OpenAnswer = file;
        StandliftProgram program(where, std::move(prompt));
        program.CreateWindows();
        program.RunScreen().show();
        QApplication::processEvents();
        auto* retr = program.RunScreen().findChild<QToolButton*>(QStringLiteral("RunOrderRetrieveBtn"));
        figures.Retr.push_back(HeldMs([&] { retr->click(); }));
        if (program.RunOrder().RunOrderList.size() != entries) std::fprintf(stderr, "Retr did not load the file\n");
        figures.Close.push_back(HeldMs([&] { program.MainWindow().close(); }));
    }
    figures.SettingsBytes = std::filesystem::file_size(where.SettingsFileName);
    {
        StandliftProgram program(where, std::make_unique<ScriptedPrompt>());
        figures.Start.push_back(HeldMs([&] { program.CreateWindows(); }));
        if (program.RunOrder().RunOrderList.size() != entries) std::fprintf(stderr, "the settings lost entries\n");
        program.MainWindow().close();
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-10s %12s %12s %12s %14s\n", "entries", "Retr ms", "close ms", "start ms", "settings bytes");
    // Three runs each (the median is printed), one of a million to show how it grows.
    for (const std::size_t entries : {std::size_t{1000}, std::size_t{100000}, std::size_t{1000000}}) {
        Figures figures;
        for (int run = 0; run < (entries > 100000 ? 1 : 3); ++run) RunOnce(entries, figures);
        std::printf("%-10zu %12.1f %12.1f %12.1f %14ju\n", entries, Median(figures.Retr), Median(figures.Close),
                    Median(figures.Start), figures.SettingsBytes);
    }
    return 0;
}

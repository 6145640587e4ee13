// A data folder as an installation leaves it (settings, messages, the demo database), with
// its COM1 linked to a stand simulator running in this process. For tests of the assembled
// program.
#pragma once

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>

#include "StandSimulator.h"
#include "shell/DataLocations.h"

namespace lecterna::test {

class ProgramInstallation {
public:
    // Stand i starts at 10·i units; `speed` is in controller counts per second.
    explicit ProgramInstallation(double speed) {
        QVERIFY(FRoot.isValid());
        FLocations = MakeDataLocations(FRoot.filePath("exe").toStdString(), FRoot.path().toStdString());
        std::filesystem::create_directories(FLocations.DataFolder + "ports");
        std::filesystem::create_directories(FLocations.DatabaseFolder);
        std::filesystem::create_directories(FLocations.RunOrderFolder);
        for (const char* name : {"standlift.ini", "standlift.msg"})
            std::filesystem::copy_file(std::string(LECTERNA_SOURCE_DIR "/data/") + name, FLocations.DataFolder + name);
        std::filesystem::copy_file(LECTERNA_SOURCE_DIR "/data/demo/DBase0.db", FLocations.DefaultDatabaseFileName);

        standsim::StandSimConfig config;
        config.Stands.Speed = speed;
        for (int i = 0; i < 8; ++i)
            config.Stands.StartCounts[static_cast<std::size_t>(i)] = 94u * 10u * static_cast<unsigned>(i);
        config.LogFile = LogPath();
        FSimulator = std::make_unique<standsim::StandSimulator>(config);
        std::string error;
        QVERIFY2(FSimulator->Start(error), error.c_str());
        std::filesystem::create_symlink(FSimulator->PortPath(), FLocations.DataFolder + "ports/COM1");
    }

    const DataLocations& Locations() const { return FLocations; }
    std::string LogPath() const { return FRoot.filePath("standsim.log").toStdString(); }
    QString Root() const { return FRoot.path(); }

    // For the program file started as a child: this data folder, its lock beside it, no display.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CSIDL_COMMON_APPDATA"), Root());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Root());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

private:
    QTemporaryDir FRoot;
    DataLocations FLocations;
    std::unique_ptr<standsim::StandSimulator> FSimulator;
};

}  // namespace lecterna::test

// Fakes of the probe core's interfaces for tests: a machine whose answers are set field by
// field (and which records what it was asked), a folder kept in memory with failures to order,
// and an error box that records what it was told to show.
#pragma once

#include "MachineProbe.h"
#include "ProbeRun.h"
#include "ReportFolder.h"

#include <map>
#include <string>
#include <vector>

namespace dirprobe::test {

class FakeMachine final : public MachineProbe {
public:
    VersionRecord version{2, 10, 0};
    std::map<int, std::string> folders;            // CSIDL number -> path; absent means empty
    std::map<std::string, RegistryText> registry;  // key -> value of "Application Path"
    Wow64Answer wow64 = Wow64Answer::No;

    std::vector<int> foldersAsked;
    std::vector<std::string> registryAsked;  // "key|value name"
    int wow64Asked = 0;

    VersionRecord Version() override { return version; }
    std::string FolderPath(int csidl) override {
        foldersAsked.push_back(csidl);
        const auto found = folders.find(csidl);
        return found == folders.end() ? std::string() : found->second;
    }
    RegistryText ReadMachineText(std::string_view key, std::string_view valueName) override {
        registryAsked.push_back(std::string(key) + "|" + std::string(valueName));
        const auto found = registry.find(std::string(key));
        return found == registry.end() ? RegistryText{} : found->second;
    }
    Wow64Answer IsWow64() override {
        ++wow64Asked;
        return wow64;
    }
};

class MemoryFolder final : public ReportFolder {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> writeFailures;  // name -> reason WriteNew gives
    std::optional<std::string> moveFailure;            // reason every MoveOver gives
    std::vector<std::string> operations;               // "write X", "move X>Y", "remove X"

    std::string PathOf(std::string_view name) const override { return "C:\\Probe\\" + std::string(name); }
    FailureReason WriteNew(std::string_view name, std::string_view bytes) override {
        operations.push_back("write " + std::string(name));
        if (const auto failure = writeFailures.find(std::string(name)); failure != writeFailures.end()) {
            files[std::string(name)] = "half";  // a failed write may leave a partial file
            return failure->second;
        }
        files[std::string(name)] = std::string(bytes);
        return std::nullopt;
    }
    FailureReason MoveOver(std::string_view from, std::string_view to) override {
        operations.push_back("move " + std::string(from) + ">" + std::string(to));
        if (moveFailure) return moveFailure;
        files[std::string(to)] = files[std::string(from)];
        files.erase(std::string(from));
        return std::nullopt;
    }
    void Remove(std::string_view name) override {
        operations.push_back("remove " + std::string(name));
        files.erase(std::string(name));
    }
};

class RecordingErrorBox final : public ErrorBox {
public:
    std::vector<std::string> shown;
    void ShowError(std::string_view text) override { shown.emplace_back(text); }
};

}  // namespace dirprobe::test

// Preset database file speed: read, compare and write of a full 500-preset file (4,500
// keys) done our way (one load, one atomic save), the naive way (one file pass per key)
// and with Qt's QSettings in INI format; plus loading and saving a million-line run order
// file. Figures only; nothing here is asserted.
#include <benchmark/benchmark.h>

#include "bench_presets_naive.h"

#include "presets/PresetDatabase.h"
#include "runorder/RunOrderFile.h"
#include "shell/ProfileFile.h"
#include "text/TextCodec.h"

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace lecterna {
namespace {

// These are the height key names within each preset section, indexed by k below
// kPresetHeightCount.
constexpr const char* kHeightKeys[] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7"};

// Builds a fixed table, so the file written from it compares equal to it. Heights are (i * 7 + k *
// 11) % 100: for example, preset 3 slot 2 gives (21 + 22) % 100 = 43, with ID "Speaker 3".
PresetTable SampleTable() {
    PresetTable table;
    for (int i = 0; i < kPresetCount; ++i) {
        for (int k = 0; k < kPresetHeightCount; ++k)
            table[i].Heights[k] = static_cast<std::uint8_t>((i * 7 + k * 11) % 100);
        table[i].ID = u"Speaker " + Utf8ToUtf16(std::to_string(i));
    }
    return table;
}

// A folder that lives for the whole run, holding the files the benchmarks use.
class BenchFolder {
public:
    // mkdtemp replaces the XXXXXX in the string's own buffer and returns that buffer, which then
    // becomes FPath.
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lecterna-bench-XXXXXX").string();
        FPath = ::mkdtemp(pattern.data());
    }
    // Runs when the function-local static in Folder() is destroyed at program exit, removing every
    // file the benchmarks wrote.
    ~BenchFolder() { std::filesystem::remove_all(FPath); }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// The folder is built on first use and shared by every benchmark in the run.
const BenchFolder& Folder() {
    static const BenchFolder folder;
    return folder;
}

// A full database file, written once by our own writer.
const std::string& DatabaseFile() {
    // The lambda runs once, on the first call. Every read and compare benchmark then reads this
    // same file, and every write benchmark starts from a copy of it.
    static const std::string path = [] {
        const std::string p = Folder().File("DBase0.db");
        SaveDatabase(SampleTable(), p);
        return p;
    }();
    return path;
}

// Gives "Preset7" for 7, the same group name QtKey builds.
std::string SectionName(int i) { return "Preset" + std::to_string(i); }

// ---- our way ------------------------------------------------------------------------

void BM_Ours_Read(benchmark::State& state) {
    // The table lives outside the loop, so only the load of the whole file is timed.
    PresetTable table;
    for (auto _ : state) {
        RetrieveDatabase(table, DatabaseFile());
        benchmark::DoNotOptimize(table);
    }
}

void BM_Ours_Compare(benchmark::State& state) {
    // The result goes through DoNotOptimize, so the call cannot be dropped.
    const PresetTable table = SampleTable();  // equal: every key is read
    for (auto _ : state) benchmark::DoNotOptimize(DatabaseDiffers(table, DatabaseFile()));
}

void BM_Ours_Write(benchmark::State& state) {
    // The write benchmarks work on a copy, so they never change the shared file the reads use.
    const std::string path = Folder().File("ours-write.db");
    std::filesystem::copy_file(DatabaseFile(), path, std::filesystem::copy_options::overwrite_existing);
    PresetTable table = SampleTable();
    int round = 0;
    for (auto _ : state) {
        // Changing one height each round means every save has a change to write. The uint8_t value
        // wraps after 255.
        table[0].Heights[0] = static_cast<std::uint8_t>(round++);
        benchmark::DoNotOptimize(SaveDatabase(table, path));
    }
}

// The write without the disk: load, set 4,500 keys, produce the text.
void BM_Ours_WriteInMemoryOnly(benchmark::State& state) {
    const PresetTable table = SampleTable();
    // The file is read from disk once, outside the loop. Each round then parses the text, sets
    // every key and serialises it again.
    const std::string text = ProfileFile::Load(DatabaseFile()).ToText();
    for (auto _ : state) {
        ProfileFile profile = ProfileFile::FromText(text);
        WritePresets(table, profile);
        benchmark::DoNotOptimize(profile.ToText());
    }
}

// ---- the naive way: one file pass per key --------------------------------------------

void BM_Naive_Read(benchmark::State& state) {
    // Every key is its own pass over the file: 500 sections times 9 keys gives 4,500 passes a
    // round. That is why the registration limits this benchmark to 3 iterations.
    PresetTable table;
    for (auto _ : state) {
        for (int i = 0; i < kPresetCount; ++i) {
            const std::string section = SectionName(i);
            for (int k = 0; k < kPresetHeightCount; ++k) {
                const auto text = bench::NaiveReadKey(DatabaseFile(), section, kHeightKeys[k]);
                // A missing key gives 0, and so does text that does not parse as decimal, 0x hex
                // or $ hex.
                table[i].Heights[k] = static_cast<std::uint8_t>(
                    text ? ParseProfileInteger(*text, IntegerForms::DecimalOrHex0xOrDollar).value_or(0) : 0);
            }
            const auto id = bench::NaiveReadKey(DatabaseFile(), section, "ID");
            // A missing ID becomes "No Name", the same default the QSettings read uses.
            table[i].ID = id ? Utf8ToUtf16(*id) : u"No Name";
        }
        benchmark::DoNotOptimize(table);
    }
}

void BM_Naive_Compare(benchmark::State& state) {
    const PresetTable table = SampleTable();
    for (auto _ : state) {
        bool differs = false;
        // The outer loop stops after the first section that differs. Because the table equals the
        // file, all 4,500 keys are still read.
        for (int i = 0; i < kPresetCount && !differs; ++i) {
            const std::string section = SectionName(i);
            for (int k = 0; k < kPresetHeightCount; ++k) {
                const auto text = bench::NaiveReadKey(DatabaseFile(), section, kHeightKeys[k]);
                const auto value =
                    text ? ParseProfileInteger(*text, IntegerForms::DecimalOrHex0xOrDollar).value_or(0) : 0;
                differs = differs || value != table[i].Heights[k];
            }
            const auto id = bench::NaiveReadKey(DatabaseFile(), section, "ID");
            differs = differs || (id ? Utf8ToUtf16(*id) : u"No Name") != table[i].ID;
        }
        benchmark::DoNotOptimize(differs);
    }
}

// Each round makes 4,500 separate key writes to the copied file. Its registration runs a single
// iteration.
void BM_Naive_Write(benchmark::State& state) {
    const std::string path = Folder().File("naive-write.db");
    std::filesystem::copy_file(DatabaseFile(), path, std::filesystem::copy_options::overwrite_existing);
    const PresetTable table = SampleTable();
    for (auto _ : state) {
        for (int i = 0; i < kPresetCount; ++i) {
            const std::string section = SectionName(i);
            for (int k = 0; k < kPresetHeightCount; ++k) {
                bench::NaiveWriteKey(path, section, kHeightKeys[k], std::to_string(table[i].Heights[k]));
            }
            bench::NaiveWriteKey(path, section, "ID", Utf16ToUtf8(table[i].ID));
        }
    }
}

// ---- Qt's QSettings, INI format ------------------------------------------------------

QString QtKey(int i, const char* key) { return QStringLiteral("Preset%1/%2").arg(i).arg(QLatin1String(key)); }

void BM_QSettings_Read(benchmark::State& state) {
    const QString path = QString::fromStdString(DatabaseFile());
    PresetTable table;
    for (auto _ : state) {
        // A new QSettings each round makes it parse the file again, matching one load per round in
        // the other reads.
        QSettings settings(path, QSettings::IniFormat);
        for (int i = 0; i < kPresetCount; ++i) {
            for (int k = 0; k < kPresetHeightCount; ++k) {
                table[i].Heights[k] = static_cast<std::uint8_t>(settings.value(QtKey(i, kHeightKeys[k]), 0).toInt());
            }
            table[i].ID = settings.value(QtKey(i, "ID"), QStringLiteral("No Name")).toString().toStdU16String();
        }
        benchmark::DoNotOptimize(table);
    }
}

void BM_QSettings_Compare(benchmark::State& state) {
    const QString path = QString::fromStdString(DatabaseFile());
    const PresetTable table = SampleTable();
    for (auto _ : state) {
        QSettings settings(path, QSettings::IniFormat);
        bool differs = false;
        for (int i = 0; i < kPresetCount && !differs; ++i) {
            for (int k = 0; k < kPresetHeightCount; ++k) {
                // toLongLong is compared against the uint8_t height after the usual promotion, so
                // 43 in the file equals 43 in the table.
                differs = differs || settings.value(QtKey(i, kHeightKeys[k]), 0).toLongLong() != table[i].Heights[k];
            }
            differs =
                differs ||
                settings.value(QtKey(i, "ID"), QStringLiteral("No Name")).toString().toStdU16String() != table[i].ID;
        }
        benchmark::DoNotOptimize(differs);
    }
}

void BM_QSettings_Write(benchmark::State& state) {
    const std::string file = Folder().File("qsettings-write.db");
    std::filesystem::copy_file(DatabaseFile(), file, std::filesystem::copy_options::overwrite_existing);
    const QString path = QString::fromStdString(file);
    PresetTable table = SampleTable();
    int round = 0;
    for (auto _ : state) {
        table[0].Heights[0] = static_cast<std::uint8_t>(round++);
        // A new object each round, together with sync() at the end, means the flush to disk is
        // inside the timed loop.
        QSettings settings(path, QSettings::IniFormat);
        for (int i = 0; i < kPresetCount; ++i) {
            for (int k = 0; k < kPresetHeightCount; ++k)
                settings.setValue(QtKey(i, kHeightKeys[k]), table[i].Heights[k]);
            settings.setValue(QtKey(i, "ID"), QString::fromStdU16String(table[i].ID));
        }
        settings.sync();
    }
}

// ---- run order file ------------------------------------------------------------------

const std::string& MillionLineRunOrder() {
    static const std::string path = [] {
        const std::string p = Folder().File("big.ord");
        // Binary mode keeps "\r\n" from being translated. The lines cycle through 0 to 499, one
        // million in all.
        std::ofstream out(p, std::ios::binary);
        for (int i = 0; i < 1'000'000; ++i) out << (i % 500) << "\r\n";
        return p;
    }();
    return path;
}

void BM_RunOrder_LoadMillionLines(benchmark::State& state) {
    RunOrderFile file;
    for (auto _ : state) benchmark::DoNotOptimize(file.LoadRunOrderFile(MillionLineRunOrder()));
}

void BM_RunOrder_SaveMillionLines(benchmark::State& state) {
    RunOrderFile file;
    // The entries are loaded once. Each round saves the same vector to a separate file, so the
    // source is never overwritten.
    const std::vector<std::string> entries = file.LoadRunOrderFile(MillionLineRunOrder()).Entries;
    const std::string path = Folder().File("big-copy.ord");
    for (auto _ : state) benchmark::DoNotOptimize(file.SaveRunOrderFile(path, entries));
}

}  // namespace

// Figures are in milliseconds. The naive benchmarks have fixed iteration counts of 3, 3 and 1,
// since each round makes thousands of file passes.
BENCHMARK(BM_Ours_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Compare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_WriteInMemoryOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Naive_Read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Naive_Compare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Naive_Write)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QSettings_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSettings_Compare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSettings_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunOrder_LoadMillionLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunOrder_SaveMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace lecterna

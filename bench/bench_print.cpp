// The database report of 500 rows: printed to a PDF file through QPrinter (layout, font
// shaping, PDF writing) and drawn on the recording surface of fixed metrics (layout alone).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdlib>

#include "RecordingPrintSurface.h"
#include "ScriptedPrompt.h"
#include "print/ReportPrinter.h"
#include "report/PrintFlow.h"
#include "report/WinPrint.h"

namespace {

lecterna::PresetTable Table() {
    lecterna::PresetTable table;
    for (int i = 0; i < lecterna::kPresetCount; i += 3) {
        const std::string name = "Speaker number " + std::to_string(i);
        table[i].ID = std::u16string(name.begin(), name.end());
        for (int k = 0; k < lecterna::kPresetHeightCount; ++k)
            table[i].Heights[k] = static_cast<std::uint8_t>((i * 7 + k) % 100);
    }
    return table;
}

void BM_DatabaseReportToPdf(benchmark::State& state) {
    const lecterna::PresetTable table = Table();
    const std::vector<std::string> list;
    QTemporaryDir folder;
    const QString pdf = folder.filePath("database.pdf");
    lecterna::test::ScriptedPrompt prompt;
    lecterna::ReportPrinter printer({list, table, prompt, [&](QPrinter& p, QWidget*) {
                                         p.setOutputFormat(QPrinter::PdfFormat);
                                         p.setOutputFileName(pdf);
                                         return true;
                                     }});
    for (auto _ : state) {
        if (printer.PrintDatabaseReport() != lecterna::PrintFlowResult::Printed) {
            state.SkipWithError("the report did not print");
            break;
        }
    }
    state.counters["pages"] = printer.LastPageCount();
    state.counters["pdf_kB"] = static_cast<double>(QFileInfo(pdf).size()) / 1024.0;
}
BENCHMARK(BM_DatabaseReportToPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The page of an A4 sheet at the PDF's resolution, so that the page count matches roughly.
void BM_DatabaseReportRecordingSurface(benchmark::State& state) {
    const lecterna::PresetTable table = Table();
    QPrinter a4(QPrinter::HighResolution);
    a4.setOutputFormat(QPrinter::PdfFormat);
    a4.setResolution(lecterna::kPdfResolution);
    const int width = a4.width();
    const int height = a4.height();
    int pages = 0;
    for (auto _ : state) {
        lecterna::test::RecordingPrintSurface surface(width, height);
        surface.Keep = false;
        lecterna::test::ScriptedReportClock clock;
        lecterna::WinPrint report(surface, clock);
        report.PrintDatabase(table);
        report.PrintPageNumber();
        pages = surface.Pages;
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_DatabaseReportRecordingSurface)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Fonts and the printer need a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}

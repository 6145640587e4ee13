// The printed reports through a real CUPS queue, the way an operator prints: the standard
// print dialog, a cups-pdf queue chosen in it, Print. The queue lives in a cupsd of the
// test's own (its own configuration, spool and socket, reached through CUPS_SERVER), so the
// machine's printers are neither seen nor touched. cups-pdf reads its output folder from
// /etc/cups/cups-pdf.conf and nowhere else; the private cupsd runs in a mount namespace of
// its own where a private cups-pdf.conf lies over that file, so the PDFs land in the test's
// folder. The printed PDFs are read back with pdftotext -bbox and set beside the same report
// printed to a PDF file: the queue prints at 1200 dpi, the file at 300.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "RecordingPrintSurface.h"
#include "ScriptedPrompt.h"
#include "print/ReportPrinter.h"
#include "ui/PdfWords.h"
#include "ui/PrintDialogDriver.h"

namespace lecterna {
namespace {

using test::Word;

constexpr char kQueue[] = "LecternaPdf";
constexpr char kCupsPdfConf[] = "/etc/cups/cups-pdf.conf";
constexpr char kCupsPdfPpd[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

bool WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QString ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A program's exit code and output; -1 when it could not be run.
struct ToolRun {
    int Code = -1;
    QString Output;
};

// CUPS's programs, found where Debian puts them even when PATH has no sbin.
QString ToolPath(const QString& program) {
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/bin"}) : found;
}

ToolRun Tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ToolPath(program), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// cupsd with its configuration, spool, logs and socket in a temporary folder, and one
// cups-pdf queue that writes into that folder.
class PrivateCups {
public:
    PrivateCups() = default;
    ~PrivateCups() { Stop(); }

    // Empty when the scheduler runs and the queue takes jobs; otherwise why not.
    QString Start() {
        if (!FDir.isValid()) return "no temporary folder";
        // The filters run as the scheduler's user lp: the folder must be open to it.
        QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        for (const char* sub : {"conf", "cache", "spool", "spool/tmp", "state", "log", "out", "run"})
            if (!QDir().mkpath(Path(sub))) return QString("cannot make ") + sub;
        // The socket's folder is the owner's alone: nobody else reaches this scheduler.
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QByteArray cupsd = "Listen " + Socket().toUtf8() +
                                 "\n"
                                 "LogLevel debug\n"
                                 "Browsing No\n"
                                 "DefaultAuthType None\n"
                                 "<Policy default>\n"
                                 "  <Limit All>\n"
                                 "    Order allow,deny\n"
                                 "    Allow all\n"
                                 "  </Limit>\n"
                                 "</Policy>\n";
        const QByteArray files = "ServerRoot " + Path("conf").toUtf8() + "\nCacheDir " + Path("cache").toUtf8() +
                                 "\nRequestRoot " + Path("spool").toUtf8() + "\nTempDir " + Path("spool/tmp").toUtf8() +
                                 "\nStateDir " + Path("state").toUtf8() + "\nAccessLog " +
                                 Path("log/access_log").toUtf8() + "\nErrorLog " + Path("log/error_log").toUtf8() +
                                 "\nPageLog " + Path("log/page_log").toUtf8() + "\n";
        // Spool and log of cups-pdf private too; the group of its log files is root's.
        const QByteArray cupsPdf = "Out " + Path("out").toUtf8() + "\nSpool " + Path("spool/cups-pdf").toUtf8() +
                                   "\nLog " + Path("log").toUtf8() + "\nGrp root\n";
        if (!WriteFile(Path("cupsd.conf"), cupsd) || !WriteFile(Path("cups-files.conf"), files) ||
            !WriteFile(Path("cups-pdf.conf"), cupsPdf))
            return "cannot write the configuration";

        // Prepared before the fork: the child calls nothing that allocates.
        const QByteArray privateConf = QFile::encodeName(Path("cups-pdf.conf"));
        FScheduler.setProgram("/usr/sbin/cupsd");
        FScheduler.setArguments({"-f", "-c", Path("cupsd.conf"), "-s", Path("cups-files.conf")});
        FScheduler.setStandardOutputFile(Path("log/cupsd.out"));
        FScheduler.setStandardErrorFile(Path("log/cupsd.out"));
        FScheduler.setChildProcessModifier([privateConf] {
            // Only this scheduler and its backends see the private cups-pdf.conf.
            const char* step = nullptr;
            if (unshare(CLONE_NEWNS) != 0) {
                step = "unshare(CLONE_NEWNS)";
            } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                step = "mount --make-rprivate /";
            } else if (mount(privateConf.constData(), kCupsPdfConf, nullptr, MS_BIND, nullptr) != 0) {
                step = "mount --bind cups-pdf.conf";
            }
            if (step == nullptr) return;
            const int error = errno;
            (void)!write(2, step, std::strlen(step));
            (void)!write(2, ": ", 2);
            (void)!write(2, strerror(error), std::strlen(strerror(error)));
            (void)!write(2, "\n", 1);
            _exit(126);
        });
        FScheduler.start();
        if (!FScheduler.waitForStarted(10000)) return "cupsd did not start: " + FScheduler.errorString();

        // Running once it answers on its socket.
        const QDeadlineTimer deadline(30000);
        // "lpstat -r" ends with 0 whether or not the scheduler answers: its words say which.
        auto answering = [] {
            const ToolRun run = Tool("lpstat", {"-r"});
            return run.Code == 0 && run.Output.contains("scheduler is running");
        };
        while (!answering()) {
            if (FScheduler.state() == QProcess::NotRunning || deadline.hasExpired())
                return "cupsd is not running: " + ReadFile(Path("log/cupsd.out")) + ErrorLog();
            FScheduler.waitForFinished(100);
        }
        // The PostScript for cups-pdf is made by pdftocairo rather than Ghostscript, the
        // default: Ghostscript keeps every glyph's place but gives some glyphs other letters,
        // so the printed words could not be read back as words.
        const ToolRun added = Tool("lpadmin", {"-p", kQueue, "-E", "-v", "cups-pdf:/", "-P", kCupsPdfPpd, "-o",
                                               "pdftops-renderer-default=pdftocairo"});
        if (added.Code != 0) return "lpadmin failed: " + added.Output;
        return {};
    }

    void Stop() {
        if (FScheduler.state() == QProcess::NotRunning) return;
        FScheduler.terminate();
        if (!FScheduler.waitForFinished(15000)) {
            FScheduler.kill();
            FScheduler.waitForFinished(5000);
        }
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }
    QString Socket() const { return Path("run/cups.sock"); }
    QString ErrorLog() const { return ReadFile(Path("log/error_log")).right(4000); }

    // The number of the queue's jobs that have completed.
    int CompletedJobs() const {
        const ToolRun run = Tool("lpstat", {"-W", "completed", "-o", kQueue});
        return run.Code == 0 ? static_cast<int>(run.Output.split('\n', Qt::SkipEmptyParts).size()) : -1;
    }

    QStringList OutputPdfs() const {
        QStringList paths;
        for (const QString& name : QDir(Path("out")).entryList({"*.pdf"}, QDir::Files, QDir::Time | QDir::Reversed))
            paths << Path("out/" + name);
        return paths;
    }

    // Keeps the folder after the test (for looking at the printed pages).
    void Keep() { FDir.setAutoRemove(false); }
    QString Folder() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    QProcess FScheduler;
};

PresetTable SpeakerTable() {
    PresetTable table;
    table[0].ID = u"Opening Remarks";
    table[1].ID = u"Alice Archer";
    table[2].ID = u"Carla Diaz";
    for (int k = 0; k < kPresetHeightCount; ++k) table[1].Heights[k] = static_cast<std::uint8_t>(10 * k + 5);
    table[2].Heights = {0, 99, 255, 7, 42, 1, 100, 64};
    // Every row's heights differ, the widest ones among them.
    for (int i = 3; i < kPresetCount; ++i)
        for (int k = 0; k < kPresetHeightCount; ++k)
            table[i].Heights[k] = static_cast<std::uint8_t>(200 + (i + k) % 56);
    table[499].ID = u"Closing Panel";
    return table;
}

// How far, in points, a printed word may lie from the reference's place, relative to
// "Number", or differ in width: text widths are measured in whole device units, at 300 dpi
// for the file, and the identifier column's width is that of sixteen M's, which may differ by
// 8 units (1.9 points) from the width measured at 1200 dpi. The fixed distances themselves
// are exact: the checks of the columns below allow 0.3 points.
constexpr double kAcross = 2.0;

}  // namespace

class CupsPrintE2ETest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (geteuid() != 0) QSKIP("cups-pdf writes only when its scheduler runs as root");
        for (const char* tool : {"lpadmin", "lpstat", "pdftotext", "pdftoppm"})
            QVERIFY2(!ToolPath(tool).isEmpty(),
                     qPrintable(QString(tool) + " is missing: scripts/bootstrap.sh installs it"));
        QVERIFY2(QFile::exists("/usr/sbin/cupsd") && QFile::exists(kCupsPdfConf) && QFile::exists(kCupsPdfPpd),
                 "cups and printer-driver-cups-pdf are missing: scripts/bootstrap.sh installs them");
        // The test's scheduler only: no machine printer, no default from the environment.
        qunsetenv("PRINTER");
        qunsetenv("LPDEST");
        qputenv("CUPS_SERVER", FCups.Socket().toUtf8());
        const QString failure = FCups.Start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (qEnvironmentVariableIsSet("REPORT_TEST_KEEP")) {
            FCups.Keep();
            FDir.setAutoRemove(false);
            qInfo("printed PDFs kept in %s/out and %s", qPrintable(FCups.Folder()), qPrintable(FDir.path()));
        }
    }

    void cleanupTestCase() { FCups.Stop(); }

    void DatabaseReport() {
        const PresetTable table = SpeakerTable();
        const std::vector<std::string> list;
        QString printed, reference;
        PrintBoth([&](ReportPrinter& printer) { return printer.PrintDatabaseReport(); }, table, list, printed,
                  reference);
        if (QTest::currentTestFailed()) return;
        const QList<Word> words = test::Words(printed);
        const QList<Word> expected = test::Words(reference);
        CompareWithReference(words, expected);
        if (QTest::currentTestFailed()) return;

        // The titles S1 to S8 are eight words 150 units of 300 dpi apart: 36 points.
        const QList<QList<Word>> lines = test::LinesOn(words, 0);
        QVERIFY(lines.size() > 3);
        const QList<Word>& titles = lines[1];
        QCOMPARE(titles.size(), 10);  // Number, ID, S1 ... S8
        for (int k = 3; k < 10; ++k)
            QVERIFY2(
                std::abs(titles[k].XMin - titles[k - 1].XMin - 36.0) < 0.3,
                qPrintable(
                    QString("S%1 at %2, S%3 at %4").arg(k - 1).arg(titles[k - 1].XMin).arg(k).arg(titles[k].XMin)));
        // Every row: its number, the identifier's words and eight heights, each a word of its
        // own that ends before the next column's rule (70 units, 16.8 points, short of the
        // next column's title).
        int rows = 0;
        for (int p = 0; p < test::PageCount(words); ++p) {
            const QList<QList<Word>> page = test::LinesOn(words, p);
            const QList<Word> pageTitles = page.value(1);
            QCOMPARE(pageTitles.size(), 10);
            for (int i = 2; i < page.size() - 1; ++i) {
                const QList<Word>& row = page[i];
                QVERIFY2(row.size() >= 10, qPrintable(QString("page %1 line %2").arg(p + 1).arg(i + 1)));
                ++rows;
                for (int k = 0; k < 8; ++k) {
                    const Word& height = row[row.size() - 8 + k];
                    QVERIFY(std::abs(height.XMin - pageTitles[2 + k].XMin) < 0.3);
                    if (k < 7) QVERIFY(height.XMax < pageTitles[3 + k].XMin - 16.8 + 0.3);
                }
            }
        }
        QCOMPARE(rows, kPresetCount);
    }

    void RunOrderReport() {
        const PresetTable table = SpeakerTable();
        std::vector<std::string> list{"1", "2", "0", "3"};
        for (int i = 0; i < 70; ++i) list.push_back(std::to_string(i % 5));
        QString printed, reference;
        PrintBoth([&](ReportPrinter& printer) { return printer.PrintRunOrderReport(); }, table, list, printed,
                  reference);
        if (QTest::currentTestFailed()) return;
        const QList<Word> words = test::Words(printed);
        CompareWithReference(words, test::Words(reference));
        if (QTest::currentTestFailed()) return;
        // The identifiers start 50 units of 300 dpi (12 points) right of the numbers' right
        // edge: that of "888888" in the titles' line, 100 units (24 points) from "Number".
        const QList<QList<Word>> lines = test::LinesOn(words, 0);
        const double numberLeft = lines[1][0].XMin;
        const double identifierLeft = lines[1][1].XMin;
        for (int i = 2; i < lines.size() - 1; ++i) {
            QVERIFY(lines[i].size() >= 2);
            QVERIFY(std::abs(lines[i][1].XMin - identifierLeft) < 0.3);
            QVERIFY(lines[i][0].XMax < identifierLeft - 12.0 + 0.3);
            QVERIFY(lines[i][0].XMin > numberLeft);
        }
    }

private:
    // Prints a report through the dialog to the private queue and, as the reference, the same
    // report to a PDF file on the same paper; gives the paths of the two PDFs.
    void PrintBoth(const std::function<PrintFlowResult(ReportPrinter&)>& print, const PresetTable& table,
                   const std::vector<std::string>& list, QString& printed, QString& reference) {
        test::ScriptedPrompt prompt;
        ReportPrinter printer({list, table, prompt});
        printer.SetClock(FClock);
        QStringList choices;
        bool chosen = false;
        QTimer::singleShot(0, this, [&] {
            QPrintDialog* dialog = test::OpenPrintDialog();
            if (dialog == nullptr) return;
            choices = test::PrinterChoices(dialog);
            chosen = test::ChoosePrinter(dialog, kQueue);
            if (chosen) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        const int completedBefore = FCups.CompletedJobs();
        const QStringList pdfsBefore = FCups.OutputPdfs();
        const PrintFlowResult result = print(printer);
        // The dialog offers the test's queue and the file, nothing of the machine's.
        QCOMPARE(choices, QStringList({kQueue, "Print to File (PDF)"}));
        QVERIFY(chosen);
        QCOMPARE(result, PrintFlowResult::Printed);
        QVERIFY(prompt.Errors.empty());
        QCOMPARE(printer.Printer().outputFormat(), QPrinter::NativeFormat);
        QCOMPARE(printer.Printer().printerName(), QString(kQueue));
        QCOMPARE(printer.Printer().resolution(), 1200);

        // Done once the queue counts the job completed; cups-pdf has written the file then.
        QTRY_VERIFY2_WITH_TIMEOUT(FCups.CompletedJobs() == completedBefore + 1, qPrintable(FCups.ErrorLog()), 120000);
        QStringList pdfs = FCups.OutputPdfs();
        for (const QString& before : pdfsBefore) pdfs.removeAll(before);
        QCOMPARE(pdfs.size(), 1);
        printed = pdfs.first();

        reference = FDir.filePath(QFileInfo(printed).completeBaseName() + "-file.pdf");
        const QPageLayout paper = printer.Printer().pageLayout();
        ReportPrinter toFile({list, table, prompt, [&](QPrinter& p, QWidget*) {
                                  p.setOutputFormat(QPrinter::PdfFormat);
                                  p.setOutputFileName(reference);
                                  p.setPageLayout(paper);
                                  return true;
                              }});
        toFile.SetClock(FClock);
        QCOMPARE(print(toFile), PrintFlowResult::Printed);
        QCOMPARE(toFile.Printer().resolution(), kPdfResolution);
    }

    // The printed pages hold the reference's lines: on every page the date line, the column
    // titles and, across the pages, the same rows, each line with the same words, each word
    // where the reference has it relative to "Number" and as wide, and the page number. Rows
    // follow each other at the reference's pitch; that pitch carries the rounding of font
    // heights at 300 dpi, so a page may take a row more or less than the file's.
    void CompareWithReference(const QList<Word>& words, const QList<Word>& expected) {
        struct Page {
            QList<Word> Date, Titles;
            QList<QList<Word>> Rows;
            QList<Word> Foot;
        };
        const auto split = [](const QList<Word>& all) {
            QList<Page> pages;
            for (int p = 0; p < test::PageCount(all); ++p) {
                const QList<QList<Word>> lines = test::LinesOn(all, p);
                if (lines.size() < 4) return QList<Page>();  // date, titles, a row, the foot
                pages.push_back({lines[0], lines[1], lines.mid(2, lines.size() - 3), lines.last()});
            }
            return pages;
        };
        const QList<Page> got = split(words), want = split(expected);
        QVERIFY(!want.isEmpty());
        QVERIFY2(!got.isEmpty(), "a printed page lacks its date, titles, rows or number");
        const Page& first = want.first();
        const double pitch = first.Rows.size() > 1 ? first.Rows[1][0].YMin - first.Rows[0][0].YMin : 0;
        QList<QList<Word>> wantRows;
        for (const Page& page : want) wantRows += page.Rows;
        const auto sameWords = [&](const QList<Word>& g, const QList<Word>& e, double gLeft, double eLeft,
                                   const QString& where) {
            QStringList gText, eText;
            for (const Word& w : g) gText << w.Text;
            for (const Word& w : e) eText << w.Text;
            QVERIFY2(gText == eText,
                     qPrintable(where + ": \"" + gText.join(' ') + "\", the file has \"" + eText.join(' ') + "\""));
            for (int w = 0; w < e.size(); ++w) {
                QVERIFY2(std::abs((g[w].XMin - gLeft) - (e[w].XMin - eLeft)) < kAcross,
                         qPrintable(where + QString(": \"%1\" at %2, in the file at %3")
                                                .arg(e[w].Text)
                                                .arg(g[w].XMin - gLeft)
                                                .arg(e[w].XMin - eLeft)));
                QVERIFY2(std::abs((g[w].XMax - g[w].XMin) - (e[w].XMax - e[w].XMin)) < kAcross,
                         qPrintable(where + ": \"" + e[w].Text + "\" is not as wide"));
            }
        };
        int row = 0;
        for (int p = 0; p < got.size(); ++p) {
            const Page& page = got[p];
            const QString where = QString("page %1").arg(p + 1);
            const double left = page.Titles[0].XMin, wantLeft = first.Titles[0].XMin;
            sameWords(page.Date, first.Date, left, wantLeft, where + " date");
            sameWords(page.Titles, first.Titles, left, wantLeft, where + " titles");
            QCOMPARE(page.Foot.size(), 1);
            QCOMPARE(page.Foot[0].Text, QString::number(p + 1));
            if (QTest::currentTestFailed()) return;
            QVERIFY(std::abs((page.Titles[0].YMin - page.Date[0].YMin) - (first.Titles[0].YMin - first.Date[0].YMin)) <
                    1.0);
            QVERIFY(std::abs((page.Rows[0][0].YMin - page.Titles[0].YMin) -
                             (first.Rows[0][0].YMin - first.Titles[0].YMin)) < 1.0);
            for (int i = 0; i < page.Rows.size(); ++i, ++row) {
                const QString line = where + QString(" row %1").arg(row + 1);
                QVERIFY2(row < wantRows.size(), qPrintable(line + ": the file has fewer rows"));
                sameWords(page.Rows[i], wantRows[row], left, wantLeft, line);
                if (QTest::currentTestFailed()) return;
                if (i > 0) {
                    const double gap = page.Rows[i][0].YMin - page.Rows[i - 1][0].YMin;
                    QVERIFY2(std::abs(gap - pitch) < 0.5,
                             qPrintable(line +
                                        QString(": %1 below the row above, the file's pitch %2").arg(gap).arg(pitch)));
                }
            }
        }
        QCOMPARE(row, static_cast<int>(wantRows.size()));
    }

    PrivateCups FCups;
    QTemporaryDir FDir;
    test::ScriptedReportClock FClock;  // the same date line on both prints
};

}  // namespace lecterna

QTEST_MAIN(lecterna::CupsPrintE2ETest)
#include "CupsPrintE2ETest.moc"

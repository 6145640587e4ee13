// The printed reports through the real Qt printer: run order and database printed to PDF
// at 300 dpi, read back with pdftotext and pdffonts; the print dialog's cancel, a file that
// cannot be written, and copies that do not multiply the job.
#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>

#include "ScriptedPrompt.h"
#include "print/ReportPrinter.h"
#include "ui/PdfWords.h"
#include "ui/PrintDialogDriver.h"

namespace lecterna {
namespace {

using test::LayoutPages;
using test::Word;
using test::Words;
using test::WordsOn;

// A print dialog that picks a PDF file and a number of copies, or cancels.
PrintDialogRunner PdfDialog(const QString& file, int copies = 1, int* shown = nullptr) {
    return [=](QPrinter& printer, QWidget*) {
        if (shown) ++*shown;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setCopyCount(copies);
        return true;
    };
}

PresetTable SpeakerTable() {
    PresetTable table;
    table[0].ID = u"Opening Remarks";
    table[1].ID = u"Alice Archer";
    table[2].ID = u"Bartholomew Quincy-Featherstonehaugh the Third";
    for (int k = 0; k < kPresetHeightCount; ++k) table[1].Heights[k] = static_cast<std::uint8_t>(10 * k + 5);
    table[2].Heights = {0, 99, 255, 7, 42, 1, 100, 64};
    table[499].ID = u"Closing Panel";
    return table;
}

}  // namespace

class ReportPrinterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // No printer of the machine's may take part: with a CUPS queue as the default, the
        // standard dialog offers that queue and not the file the job asked for. A server
        // address nobody listens on leaves Qt's CUPS backend with no printers at all.
        qputenv("CUPS_SERVER", QFile::encodeName(FDir.filePath(QStringLiteral("no-cups.sock"))));
        QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "poppler-utils is not installed");
        QVERIFY(FDir.isValid());
        // REPORT_TEST_KEEP=1 keeps the printed PDFs to look at; the folder is logged.
        if (qEnvironmentVariableIsSet("REPORT_TEST_KEEP")) {
            FDir.setAutoRemove(false);
            qInfo("PDFs kept in %s", qPrintable(FDir.path()));
        }
    }

    void RunOrderToPdf() {
        const PresetTable table = SpeakerTable();
        std::vector<std::string> list{"1", "2", "0", "abc", "600"};
        for (int i = 0; i < 7; ++i) list.push_back("1");
        test::ScriptedPrompt prompt;
        const QString pdf = FDir.filePath("runorder.pdf");
        ReportPrinter printer({list, table, prompt, PdfDialog(pdf)});
        QCOMPARE(printer.PrintRunOrderReport(), PrintFlowResult::Printed);
        QVERIFY(prompt.Errors.empty());
        QCOMPARE(printer.Printer().resolution(), kPdfResolution);

        const QList<QStringList> pages = LayoutPages(pdf);
        QCOMPARE(pages.size(), 1);
        const QStringList& lines = pages[0];
        QVERIFY2(lines.size() >= 14, qPrintable(lines.join('\n')));
        static const QRegularExpression date(
            R"(^[A-Z][a-z]+day, [A-Z][a-z]+ [1-9]\d?, \d{4}, (0\d|1[0-2]):[0-5]\d (AM|PM)$)");
        QVERIFY2(date.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(QRegularExpression(R"(^Number\s+ID$)").match(lines[1]).hasMatch());
        QVERIFY(QRegularExpression(R"(^1\s+Alice Archer$)").match(lines[2]).hasMatch());
        QVERIFY(
            QRegularExpression(R"(^2\s+Bartholomew Quincy-Featherstonehaugh the Third$)").match(lines[3]).hasMatch());
        QVERIFY(QRegularExpression(R"(^3\s+Opening Remarks$)").match(lines[4]).hasMatch());
        // Text that is not a number shows preset 1's name, as the grid does; 600 shows none.
        QVERIFY(QRegularExpression(R"(^4\s+Opening Remarks$)").match(lines[5]).hasMatch());
        QCOMPARE(lines[6], QString("5"));
        QVERIFY(QRegularExpression(R"(^12\s+Alice Archer$)").match(lines[13]).hasMatch());
        QCOMPARE(lines.last(), QString("1"));

        // Positions in points from the printable area: a device unit is 72 / resolution points.
        const QRectF area = printer.Printer().pageLayout().paintRect(QPageLayout::Point);
        const double unit = 72.0 / kPdfResolution;
        const QList<Word> words = Words(pdf);
        QVERIFY(!words.isEmpty());
        const Word& day = words.front();
        QVERIFY2(std::abs(day.XMin - (area.left() + 50 * unit)) < 1.0, qPrintable(QString::number(day.XMin)));
        QVERIFY2(std::abs(day.YMin - (area.top() + 20 * unit)) < 1.5, qPrintable(QString::number(day.YMin)));
        const Word number = WordsOn(words, 0, "Number").value(0);
        QVERIFY(std::abs(number.XMin - (area.left() + 100 * unit)) < 1.0);
        // Row numbers end at the same x: 9 and 10.
        const Word nine = WordsOn(words, 0, "9").value(0);
        const Word ten = WordsOn(words, 0, "10").value(0);
        QVERIFY(nine.YMin < ten.YMin);
        QVERIFY2(std::abs(nine.XMax - ten.XMax) < 0.2, qPrintable(QString("%1 %2").arg(nine.XMax).arg(ten.XMax)));
        QVERIFY(ten.XMin < nine.XMin - 2.0);
        // The page number is centred on the printable width, at the foot.
        const QList<Word> ones = WordsOn(words, 0, "1");
        const Word foot = ones.last();
        QVERIFY(std::abs((foot.XMin + foot.XMax) / 2 - area.center().x()) < 1.0);
        QVERIFY(foot.YMax <= area.bottom() + 0.5);
        QVERIFY(foot.YMin > area.bottom() - 30);

        const QString fonts = test::RunTool("pdffonts", {pdf});
        for (const char* face : {"LiberationSans-Bold", "LiberationSans", "LiberationSerif"}) {
            // name (a subset's has a six-letter prefix), type, encoding, then emb, sub, uni.
            const QRegularExpression line(
                QString(R"(^(?:[A-Z]{6}\+)?%1\s+.+?\s(yes|no)\s+(?:yes|no)\s+(?:yes|no)\s+\d+\s+\d+$)").arg(face),
                QRegularExpression::MultilineOption);
            const QRegularExpressionMatch m = line.match(fonts);
            QVERIFY2(m.hasMatch() && m.captured(1) == "yes", qPrintable(QString(face) + " not embedded:\n" + fonts));
        }
    }

    void DatabaseToPdf() {
        PresetTable table = SpeakerTable();
        table[2].ID = u"Carla Diaz";  // a long name runs on over the heights, as it should
        const std::vector<std::string> list;
        const QString pdf = FDir.filePath("database.pdf");
        ReportPrinter printer({list, table, FPrompt, PdfDialog(pdf)});
        QCOMPARE(printer.PrintDatabaseReport(), PrintFlowResult::Printed);

        const QList<QStringList> pages = LayoutPages(pdf);
        QCOMPARE(pages.size(), printer.LastPageCount());
        QVERIFY(pages.size() > 5);
        QVERIFY(QRegularExpression(R"(^Number\s+ID\s+S1\s+S2\s+S3\s+S4\s+S5\s+S6\s+S7\s+S8$)")
                    .match(pages[0][1])
                    .hasMatch());
        QVERIFY(QRegularExpression(R"(^1\s+Opening Remarks(\s+0){8}$)").match(pages[0][2]).hasMatch());
        QVERIFY(QRegularExpression(R"(^2\s+Alice Archer\s+5\s+15\s+25\s+35\s+45\s+55\s+65\s+75$)")
                    .match(pages[0][3])
                    .hasMatch());
        QVERIFY(QRegularExpression(R"(^3\s+Carla Diaz\s+0\s+99\s+255\s+7\s+42\s+1\s+100\s+64$)")
                    .match(pages[0][4])
                    .hasMatch());
        QVERIFY(QRegularExpression(R"(^4\s+No Name(\s+0){8}$)").match(pages[0][5]).hasMatch());
        int rows = 0;
        static const QRegularExpression row(R"(^(\d+)\s+\D)");
        for (int p = 0; p < pages.size(); ++p) {
            QVERIFY(pages[p][1].startsWith("Number"));
            QCOMPARE(pages[p].last(), QString::number(p + 1));
            for (const QString& line : pages[p]) {
                const QRegularExpressionMatch m = row.match(line);
                if (!m.hasMatch()) continue;
                ++rows;
                QCOMPARE(m.captured(1).toInt(), rows);
            }
        }
        QCOMPARE(rows, kPresetCount);
        QVERIFY(pages.last().join('\n').contains("Closing Panel"));

        // The height columns lie 150 device units apart: 36 points at 300 dpi. Every height
        // ends before the next column's rule, 70 units left of that column's title.
        const double unit = 72.0 / kPdfResolution;
        const QRectF area = printer.Printer().pageLayout().paintRect(QPageLayout::Point);
        const QList<Word> words = Words(pdf);
        for (int k = 1; k < 8; ++k) {
            const Word title = WordsOn(words, 0, QString("S%1").arg(k)).value(0);
            const Word next = WordsOn(words, 0, QString("S%1").arg(k + 1)).value(0);
            QVERIFY2(std::abs(next.XMin - title.XMin - 150 * unit) < 0.3, qPrintable(QString::number(next.XMin)));
            const double rule = next.XMin - 70 * unit;
            for (const Word& height : words) {
                // Rows only: below the titles, above the page number's line.
                if (height.Page != 0 || height.YMin <= title.YMax || height.YMin > area.bottom() - 20) continue;
                if (height.XMin < title.XMin - 1 || height.XMin >= next.XMin - 1) continue;
                QVERIFY2(height.XMax < rule,
                         qPrintable(height.Text + " crosses the rule of S" + QString::number(k + 1)));
            }
        }
    }

    void CancelPrintsNothing() {
        const PresetTable table = SpeakerTable();
        const std::vector<std::string> list{"1"};
        const QString pdf = FDir.filePath("cancelled.pdf");
        ReportPrinter printer({list, table, FPrompt, [&](QPrinter& p, QWidget*) {
                                   p.setOutputFormat(QPrinter::PdfFormat);
                                   p.setOutputFileName(pdf);
                                   return false;
                               }});
        QCOMPARE(printer.PrintRunOrderReport(), PrintFlowResult::Cancelled);
        QCOMPARE(printer.PrintDatabaseReport(), PrintFlowResult::Cancelled);
        QVERIFY(!QFile::exists(pdf));
    }

    // The standard dialog itself: cancelled, then confirmed. The test needs no printer, so it
    // sets the job's output itself, a PDF file, before the dialog opens, and sees none of the
    // machine's printers (initTestCase): the dialog then offers "Print to File (PDF)" with that
    // name whatever printer the machine has as its default.
    void StandardDialog() {
        const PresetTable table = SpeakerTable();
        const std::vector<std::string> list{"1", "2"};
        const QString pdf = FDir.filePath("dialog.pdf");
        ReportPrinter printer({list, table, FPrompt});
        printer.Printer().setOutputFormat(QPrinter::PdfFormat);
        printer.Printer().setOutputFileName(pdf);

        bool sawDialog = false;
        QString offeredFile;
        const auto answer = [&](bool accept) {
            QTimer::singleShot(0, this, [&, accept] {
                QPrintDialog* dialog = test::OpenPrintDialog();
                sawDialog = dialog != nullptr;
                if (!dialog) return;
                if (accept) {
                    offeredFile = test::ChosenFile(dialog);
                    dialog->accept();
                } else {
                    dialog->reject();
                }
            });
        };
        answer(false);
        QCOMPARE(printer.PrintRunOrderReport(), PrintFlowResult::Cancelled);
        QVERIFY(sawDialog);
        QVERIFY(!QFile::exists(pdf));

        sawDialog = false;
        answer(true);
        QCOMPARE(printer.PrintRunOrderReport(), PrintFlowResult::Printed);
        QVERIFY(sawDialog);
        QCOMPARE(offeredFile, pdf);
        QCOMPARE(printer.Printer().outputFormat(), QPrinter::PdfFormat);
        const QList<QStringList> pages = LayoutPages(pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].join('\n').contains("Alice Archer"));
    }

    void UnwritableFileIsReported() {
        const PresetTable table = SpeakerTable();
        const std::vector<std::string> list{"1"};
        test::ScriptedPrompt prompt;
        const QString pdf = FDir.filePath("missing-folder/report.pdf");
        ReportPrinter printer({list, table, prompt, PdfDialog(pdf)});
        QCOMPARE(printer.PrintRunOrderReport(), PrintFlowResult::Failed);
        QCOMPARE(prompt.Errors, std::vector<std::string>{"Unable to print to " + pdf.toStdString()});
        QVERIFY(!QFile::exists(pdf));
    }

    // The job is produced once whatever the copies; the print system makes them.
    void CopiesDoNotRepeatTheJob() {
        const PresetTable table = SpeakerTable();
        std::vector<std::string> list(30, "1");
        int pagesOfOne = 0;
        for (const int copies : {1, 3}) {
            const QString pdf = FDir.filePath(QString("copies-%1.pdf").arg(copies));
            int shown = 0;
            ReportPrinter printer({list, table, FPrompt, PdfDialog(pdf, copies, &shown)});
            QCOMPARE(printer.PrintRunOrderReport(), PrintFlowResult::Printed);
            QCOMPARE(shown, 1);
            const int pages = static_cast<int>(LayoutPages(pdf).size());
            if (copies == 1) pagesOfOne = pages;
            QCOMPARE(pages, pagesOfOne);
            QCOMPARE(printer.LastPageCount(), pagesOfOne);
        }
        QVERIFY(pagesOfOne >= 1);
    }

    // A second print renews the printer (the resolution of a PDF must not stick to it) and
    // keeps the operator's file and paper.
    void SecondPrintKeepsTheChoice() {
        const PresetTable table = SpeakerTable();
        const std::vector<std::string> list{"1"};
        const QString pdf = FDir.filePath("again.pdf");
        int shown = 0;
        QString seenFile;
        QPageSize seenSize;
        ReportPrinter printer({list, table, FPrompt, [&](QPrinter& p, QWidget*) {
                                   ++shown;
                                   if (shown == 1) {
                                       p.setOutputFormat(QPrinter::PdfFormat);
                                       p.setOutputFileName(pdf);
                                       p.setPageSize(QPageSize(QPageSize::A5));
                                   } else {
                                       seenFile = p.outputFileName();
                                       seenSize = p.pageLayout().pageSize();
                                   }
                                   return true;
                               }});
        QCOMPARE(printer.PrintRunOrderReport(), PrintFlowResult::Printed);
        QCOMPARE(printer.PrintRunOrderReport(), PrintFlowResult::Printed);
        QCOMPARE(seenFile, pdf);
        QCOMPARE(seenSize.id(), QPageSize::A5);
        QCOMPARE(printer.Printer().resolution(), kPdfResolution);
    }

private:
    QTemporaryDir FDir;
    test::ScriptedPrompt FPrompt;  // for the prints that expect no error box
};

}  // namespace lecterna

QTEST_MAIN(lecterna::ReportPrinterTest)
#include "ReportPrinterTest.moc"

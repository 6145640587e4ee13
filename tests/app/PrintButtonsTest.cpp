// The Print buttons of the assembled program reach the print flow of their own report: the
// standard print dialog opens, a cancel prints nothing, and a confirmed print to a file
// holds the run order or the database.
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "ScriptedPrompt.h"
#include "StandliftProgram.h"
#include "databasewindow/ConfData.h"
#include "runorderwindow/ConfRun.h"
#include "ui/ProgramInstallation.h"

namespace lecterna {
namespace {

QString PdfText(const QString& pdf) {
    QProcess process;
    process.start("pdftotext", {"-layout", pdf, "-"});
    if (!process.waitForFinished(60000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

class PrintButtonsTest : public QObject {
    Q_OBJECT

private:
    // Answers the print dialog that the next click opens: cancels it, or prints to `file`.
    void AnswerDialog(const QString& file, bool* seen) {
        QTimer::singleShot(0, this, [file, seen] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            *seen = dialog != nullptr;
            if (dialog == nullptr) return;
            auto* name = dialog->findChild<QLineEdit*>("filename");
            if (file.isEmpty() || name == nullptr) {
                dialog->reject();
                return;
            }
            // "Print to File (PDF)" is the last destination, after any real printer.
            if (auto* printers = dialog->findChild<QComboBox*>("printers")) {
                printers->setCurrentIndex(printers->count() - 1);
            }
            name->setText(file);
            dialog->accept();
        });
    }

private slots:
    void EachButtonPrintsItsReport() {
        test::ProgramInstallation installation(/*speed=*/0.0);
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        program.RunOrder().RunOrderList = {"2", "0"};
        program.Presets()[2].ID = u"Keynote Speaker";
        QTemporaryDir folder;
        QVERIFY(folder.isValid());

        auto* runPrint = program.RunScreen().findChild<QToolButton*>("RunOrderPrintBtn");
        auto* dataPrint = program.DataScreen().findChild<QToolButton*>("PrintBtn");
        QVERIFY(runPrint != nullptr && dataPrint != nullptr);

        bool seen = false;
        AnswerDialog({}, &seen);
        runPrint->click();
        QVERIFY(seen);

        const QString runPdf = folder.filePath("runorder.pdf");
        AnswerDialog(runPdf, &seen);
        runPrint->click();
        QVERIFY(seen);
        const QString runText = PdfText(runPdf);
        QVERIFY2(runText.contains(QRegularExpression(R"(1\s+Keynote Speaker)")), qPrintable(runText));
        QVERIFY(!runText.contains("S1"));
        QCOMPARE(runText.count('\f'), 1);

        const QString dataPdf = folder.filePath("database.pdf");
        AnswerDialog(dataPdf, &seen);
        dataPrint->click();
        QVERIFY(seen);
        const QString dataText = PdfText(dataPdf);
        QVERIFY(dataText.contains(QRegularExpression(R"(Number\s+ID\s+S1)")));
        QVERIFY(dataText.contains(QRegularExpression(R"(3\s+Keynote Speaker)")));
        QVERIFY(dataText.contains(QRegularExpression(R"(\n\s*500\s)")));
    }
};

}  // namespace lecterna

QTEST_MAIN(lecterna::PrintButtonsTest)
#include "PrintButtonsTest.moc"

// Help and About in the assembled program: F1 in each of the three windows and the Help
// button open their topics of the real Standlift.chm beside the program, a help file gone
// since start-up gives the error box, and About opens boxes owned by the main window.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

#include "ScriptedPrompt.h"
#include "StandliftProgram.h"
#include "about/ProgramVersion.h"
#include "aboutbox/AboutBox.h"
#include "databasewindow/ConfData.h"
#include "helpwindow/HelpDesk.h"
#include "helpwindow/HelpWindow.h"
#include "mainwindow/ConfMain.h"
#include "runorderwindow/ConfRun.h"
#include "ui/ProgramInstallation.h"

namespace lecterna {

namespace {

// F1 is a window-context shortcut and the key click goes to the focused or active window, so the
// test waits until this window is really active before sending it.
void Activate(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// A program whose folder holds the help file the build compiled.
struct HelpProgram {
    HelpProgram() : Installation(/*speed=*/0.0) {
        std::filesystem::create_directories(Installation.Locations().ExeFolder);
        // ExeFolder is joined with no separator, so it ends in one. The file is copied before the
        // program is built, and the missing-file test removes it afterwards.
        std::filesystem::copy_file(STANDLIFT_CHM, Installation.Locations().ExeFolder + "Standlift.chm");
        auto scripted = std::make_unique<test::ScriptedPrompt>();
        // The raw pointer is kept before the prompt's ownership moves into the program. It stays
        // usable while Program lives.
        Dialogs = scripted.get();
        Program = std::make_unique<StandliftProgram>(Installation.Locations(), std::move(scripted));
        Program->CreateWindows();
    }
    THelpWindow* HelpWindow() {
        // The help window is looked up through the program's HelpDesk child and is null until help
        // is first asked for.
        auto* desk = Program->findChild<HelpDesk*>();
        return desk ? desk->Window() : nullptr;
    }

    // Members are destroyed in reverse order, so Program goes before the installation folder it
    // uses.
    test::ProgramInstallation Installation;
    test::ScriptedPrompt* Dialogs = nullptr;
    std::unique_ptr<StandliftProgram> Program;
};

}  // namespace

class HelpAboutProgramTest : public QObject {
    Q_OBJECT

private slots:
    void F1InEachWindowShowsItsTopic() {
        HelpProgram p;
        QVERIFY(p.HelpWindow() == nullptr);
        const std::tuple<QWidget*, const char*> windows[] = {
            {&p.Program->MainWindow(), "/main.html"},
            {&p.Program->DataScreen(), "/database.html"},
            {&p.Program->RunScreen(), "/runorder.html"},
        };
        for (const auto& [window, topic] : windows) {
            Activate(*window);
            // A null widget makes QTest send the key to the focused widget or, failing that, the
            // active window, as a real key press would.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_F1);
            QVERIFY(p.HelpWindow() != nullptr);
            QVERIFY(p.HelpWindow()->isVisible());
            // The same help window serves all three windows, and each F1 only changes its page.
            QCOMPARE(p.HelpWindow()->CurrentPath(), std::string(topic));
        }
        QVERIFY(p.Dialogs->Errors.empty());

        Activate(p.Program->MainWindow());
        QTest::mouseClick(p.Program->MainWindow().findChild<QPushButton*>(QStringLiteral("HelpBtn")), Qt::LeftButton);
        QCOMPARE(p.HelpWindow()->CurrentPath(), std::string("/main.html"));
    }

    void HelpFileGoneSinceStartShowsTheErrorBox() {
        HelpProgram p;
        // The file is removed after start-up, so the error comes from the Help click itself.
        std::filesystem::remove(p.Installation.Locations().ExeFolder + "Standlift.chm");
        QTest::mouseClick(p.Program->MainWindow().findChild<QPushButton*>(QStringLiteral("HelpBtn")), Qt::LeftButton);
        QCOMPARE(p.Dialogs->Errors.size(), std::size_t(1));
        QVERIFY(p.Dialogs->Errors[0].find("Unable to read the help file") == 0);
        QVERIFY(p.Dialogs->Errors[0].find("Standlift.chm") != std::string::npos);
        // A failed read leaves no help window created.
        QVERIFY(p.HelpWindow() == nullptr);
    }

    void AboutOpensBoxesOwnedByTheMainWindow() {
        QPointer<TAboutBox> first;
        QPointer<TAboutBox> second;
        {
            HelpProgram p;
            auto* about = p.Program->MainWindow().findChild<QPushButton*>(QStringLiteral("AboutBtn"));
            QTest::mouseClick(about, Qt::LeftButton);
            // Each click makes a new box, so two clicks give two boxes.
            QTest::mouseClick(about, Qt::LeftButton);
            const QList<TAboutBox*> boxes = p.Program->MainWindow().findChildren<TAboutBox*>();
            QCOMPARE(boxes.size(), 2);
            first = boxes[0];
            second = boxes[1];
            QVERIFY(first->isVisible() && second->isVisible());
            QCOMPARE(first->findChild<QLabel*>(QStringLiteral("SoftwareVersionLabel"))->text(),
                     QStringLiteral("Software Version: " LECTERNA_PROJECT_VERSION));
            QTest::mouseClick(first->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
            // The OK click deletes the box later. Sending the posted deferred deletes runs that
            // deletion now, so the QPointer reads null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(first.isNull());
            QVERIFY(!second.isNull());
        }
        QVERIFY(second.isNull());  // gone with the main window at the end of the run
    }

    // The program carries the project's version and a build date.
    void ProgramVersionIsTheProjects() {
        const VersionStrings version = ProgramVersion();
        QCOMPARE(QString::fromStdString(version.FileVersion), QStringLiteral(LECTERNA_PROJECT_VERSION));
        // InternalName must hold a date in ISO form.
        QVERIFY(QDate::fromString(QString::fromStdString(version.InternalName), Qt::ISODate).isValid());
        QVERIFY(QString::fromStdString(version.LegalCopyright).startsWith(QStringLiteral("Copyright \u00A9 ")));
    }
};

}  // namespace lecterna

// QTEST_MAIN makes the QApplication that the windows and dialogs need.
QTEST_MAIN(lecterna::HelpAboutProgramTest)
#include "HelpAboutProgramTest.moc"

// The assembled program with its real message boxes while the controller is unplugged and
// plugged in again and again: ports/COM1 replaced non-atomically each time (rm, then ln -s),
// as `ln -sf` does. The line comes back every time, and the port's error box of the first
// hang-up is the only one up while the others happen under it.
#include <QApplication>
#include <QMessageBox>
#include <QtTest>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "StandSimulator.h"
#include "StandliftProgram.h"
#include "stands/PollCycle.h"
#include "ui/ProgramInstallation.h"

namespace lecterna {
namespace {

using namespace std::chrono_literals;

// Counts the message boxes that are up, and the most that ever were at once.
class BoxCounter : public QObject {
public:
    BoxCounter() { qApp->installEventFilter(this); }
    ~BoxCounter() override { qApp->removeEventFilter(this); }
    BoxCounter(const BoxCounter&) = delete;
    BoxCounter& operator=(const BoxCounter&) = delete;

    int Up = 0;
    int Most = 0;
    int Shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (qobject_cast<QMessageBox*>(watched) != nullptr) {
            if (event->type() == QEvent::Show) {
                ++Shown;
                Most = std::max(Most, ++Up);
            } else if (event->type() == QEvent::Hide) {
                --Up;
            }
        }
        return false;
    }
};

std::unique_ptr<standsim::StandSimulator> StartedController() {
    standsim::StandSimConfig config;
    config.Stands.Speed = 0;
    auto controller = std::make_unique<standsim::StandSimulator>(config);
    std::string error;
    if (!controller->Start(error)) return nullptr;
    return controller;
}

// Waits, on the replugging thread, for the program to have polled the controller: a query
// answered and the next one asked.
bool PolledOn(const standsim::StandSimulator& controller, std::size_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (controller.FramesReceived() < frames) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

class ProgramReplugTest : public QObject {
    Q_OBJECT

private slots:
    void EveryReplugComesBackUnderOneBox() {
        constexpr int kReplugs = 20;
        test::ProgramInstallation installation(/*speed=*/0.0);
        const std::string link = installation.Locations().DataFolder + "ports/COM1";
        std::unique_ptr<standsim::StandSimulator> line = StartedController();
        QVERIFY(line != nullptr);
        QCOMPARE(::unlink(link.c_str()), 0);
        QCOMPARE(::symlink(line->PortPath().c_str(), link.c_str()), 0);

        BoxCounter boxes;
        StandliftProgram program(installation.Locations());
        program.CreateWindows();
        QVERIFY(program.Cycle().CommsOpen());
        QTRY_VERIFY_WITH_TIMEOUT(line->FramesReceived() >= 2, 15000);

        // The replugs run on a thread of their own: the first hang-up's box holds the
        // program's thread in its event loop until the replugs are over and close it.
        std::atomic<int> comeBack{0};
        std::atomic<bool> over{false};
        std::thread replugs([&] {
            for (int i = 0; i < kReplugs; ++i) {
                std::unique_ptr<standsim::StandSimulator> next = StartedController();
                if (!next) break;
                line.reset();  // unplugged: the program's line hangs up
                ::unlink(link.c_str());
                if (::symlink(next->PortPath().c_str(), link.c_str()) != 0) break;
                line = std::move(next);
                if (!PolledOn(*line, 2)) break;
                ++comeBack;
            }
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    for (QWidget* window : QApplication::topLevelWidgets())
                        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) box->accept();
                    over = true;
                },
                Qt::QueuedConnection);
        });
        const bool finished = QTest::qWaitFor([&] { return over.load(); }, 300000);
        replugs.join();
        QVERIFY(finished);

        QCOMPARE(comeBack.load(), kReplugs);
        QVERIFY2(boxes.Shown >= 1, "the first hang-up showed no box");
        QCOMPARE(boxes.Most, 1);
        QTRY_VERIFY_WITH_TIMEOUT(program.Cycle().CommsOpen(), 15000);
    }
};

}  // namespace lecterna

QTEST_MAIN(lecterna::ProgramReplugTest)
#include "ProgramReplugTest.moc"

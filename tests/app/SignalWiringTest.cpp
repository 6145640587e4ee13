// Every signal a window of the assembled program emits has a receiver: a signal nobody
// receives is a button that does nothing. The few whose feature is still to come are
// listed by name, and must stay unconnected until their feature connects them.
#include <QMetaMethod>
#include <QtTest>

#include <set>
#include <string>

#include "ScriptedPrompt.h"
#include "StandliftProgram.h"
#include "databasewindow/ConfData.h"
#include "mainwindow/ConfMain.h"
#include "runorderwindow/ConfRun.h"
#include "ui/ProgramInstallation.h"

namespace lecterna {
namespace {

// QObject::isSignalConnected is protected; a pointer to it taken through a class that makes
// it public may be called on any QObject.
struct SignalProbe : QObject {
    using QObject::isSignalConnected;
};

bool IsConnected(const QObject& object, const QMetaMethod& signal) {
    constexpr auto isSignalConnected = &SignalProbe::isSignalConnected;
    return (object.*isSignalConnected)(signal);
}

// "Class::signal" for each signal the program's classes declare, the window's own and its
// program bases' (not those of QWidget and Qt's other classes).
std::set<std::string> OwnSignals(const QObject& object, bool connected) {
    std::set<std::string> names;
    for (const QMetaObject* meta = object.metaObject(); meta != &QWidget::staticMetaObject; meta = meta->superClass()) {
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal) continue;
            if (IsConnected(object, method) != connected) continue;
            names.insert(std::string(object.metaObject()->className()) + "::" + method.name().toStdString());
        }
    }
    return names;
}

// Features not built yet; each feature's work removes its entries.
const std::set<std::string> kNotYetConnected = {};

}  // namespace

class SignalWiringTest : public QObject {
    Q_OBJECT

private slots:
    void EveryWindowSignalHasAReceiver() {
        test::ProgramInstallation installation(/*speed=*/0.0);
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();

        std::set<std::string> unconnected;
        std::set<std::string> connected;
        for (const QObject* window :
             {static_cast<QObject*>(&program.MainWindow()), static_cast<QObject*>(&program.RunScreen()),
              static_cast<QObject*>(&program.DataScreen())}) {
            unconnected.merge(OwnSignals(*window, false));
            connected.merge(OwnSignals(*window, true));
        }
        QVERIFY(!connected.empty());  // the probe itself sees connections
        std::string listed;
        for (const std::string& name : unconnected) listed += name + " ";
        QVERIFY2(unconnected == kNotYetConnected, ("unconnected: " + listed).c_str());
    }
};

}  // namespace lecterna

QTEST_MAIN(lecterna::SignalWiringTest)
#include "SignalWiringTest.moc"

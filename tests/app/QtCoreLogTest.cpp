// The core's log lines reach the program's Qt logging categories: each area its own
// category, warnings as warnings and debug notes as debug messages, and the categories'
// rules (as QT_LOGGING_RULES sets them) decide what is written.
#include <QLoggingCategory>
#include <QTest>

#include <vector>

#include "QtCoreLog.h"
#include "shell/CoreLog.h"

namespace lecterna {
namespace {

// One message as the capturing handler received it: its Qt type, the category name copied out of
// the log context, and the text.
struct Captured {
    QtMsgType Type;
    QString Category;
    QString Text;
};

// Function-local static so the free function Capture can reach the list without a test object;
// init clears it before every test function, so indexes in the checks count from that test's first
// message.
std::vector<Captured>& Messages() {
    static std::vector<Captured> messages;
    return messages;
}

// Installed by init in place of Qt's default output, so messages are recorded in arrival order
// instead of printed; theRulesDecideWhatIsWritten relies on lines that the category rules turn off
// never arriving here.
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    Messages().push_back({type, QString::fromLatin1(context.category), text});
}

}  // namespace

class QtCoreLogTest : public QObject {
    Q_OBJECT

private slots:
    // The previous handler and line sink are kept for cleanup; the line sink is emptied because,
    // while one is set, lines go to it and not to Qt, as aLineSinkStillTakesEveryLine shows.
    void init() {
        Messages().clear();
        FOldHandler = qInstallMessageHandler(Capture);
        FOldLineSink = SetCoreLogSink({});
        InstallQtCoreLog();
    }

    // Undoes init and resets the filter rules with an empty string, so one test's rules and sinks
    // do not carry into the next.
    void cleanup() {
        SetCoreLogAreaSink({});
        SetCoreLogSink(FOldLineSink);
        qInstallMessageHandler(FOldHandler);
        QLoggingCategory::setFilterRules(QString());
    }

    // The General area is expected under lecterna.core, not a category named after the area.
    void eachAreaHasItsCategory_data() {
        QTest::addColumn<int>("area");
        QTest::addColumn<QString>("category");
        QTest::newRow("serial") << int(CoreLogArea::Serial) << "lecterna.serial";
        QTest::newRow("files") << int(CoreLogArea::Files) << "lecterna.files";
        QTest::newRow("link") << int(CoreLogArea::Link) << "lecterna.link";
        QTest::newRow("help") << int(CoreLogArea::Help) << "lecterna.help";
        QTest::newRow("setup") << int(CoreLogArea::Setup) << "lecterna.setup";
        QTest::newRow("general") << int(CoreLogArea::General) << "lecterna.core";
    }

    void eachAreaHasItsCategory() {
        QFETCH(int, area);
        QFETCH(QString, category);
        // Every lecterna category is switched on, so the debug line is written whatever the
        // category's default.
        QLoggingCategory::setFilterRules(QStringLiteral("lecterna.*=true"));
        CoreLog(static_cast<CoreLogArea>(area), "the cause");
        CoreLog(static_cast<CoreLogArea>(area), "a detail", CoreLogLevel::Debug);
        QCOMPARE(Messages().size(), std::size_t(2));
        QCOMPARE(Messages()[0].Category, category);
        QCOMPARE(Messages()[0].Type, QtWarningMsg);
        QCOMPARE(Messages()[0].Text, QStringLiteral("the cause"));
        QCOMPARE(Messages()[1].Category, category);
        QCOMPARE(Messages()[1].Type, QtDebugMsg);
    }

    void aLineWithoutAreaIsACoreWarning() {
        CoreLog(std::string("cannot flush folder /x: Input/output error"));
        QCOMPARE(Messages().size(), std::size_t(1));
        QCOMPARE(Messages()[0].Category, QStringLiteral("lecterna.core"));
        QCOMPARE(Messages()[0].Type, QtWarningMsg);
    }

    void theRulesDecideWhatIsWritten() {
        // Debug is off for every lecterna category and warnings are off for files. So the Files
        // warning and the Serial debug note are dropped, and only the Serial warning, "shown", is
        // left: one message.
        QLoggingCategory::setFilterRules(QStringLiteral("lecterna.*.debug=false\nlecterna.files.warning=false"));
        CoreLog(CoreLogArea::Files, "hidden");
        CoreLog(CoreLogArea::Serial, "hidden too", CoreLogLevel::Debug);
        CoreLog(CoreLogArea::Serial, "shown");
        QCOMPARE(Messages().size(), std::size_t(1));
        QCOMPARE(Messages()[0].Text, QStringLiteral("shown"));
    }

    // The sink is emptied again before the checks because the lambda holds a reference to the
    // local vector, which would dangle after the test returns.
    void aLineSinkStillTakesEveryLine() {
        std::vector<std::string> lines;
        SetCoreLogSink([&](const std::string& line) { lines.push_back(line); });
        CoreLog(CoreLogArea::Serial, "to the test");
        SetCoreLogSink({});
        QCOMPARE(lines.size(), std::size_t(1));
        QVERIFY(Messages().empty());
    }

private:
    // Saved by init and put back by cleanup.
    QtMessageHandler FOldHandler = nullptr;
    CoreLogSink FOldLineSink;
};

}  // namespace lecterna

QTEST_GUILESS_MAIN(lecterna::QtCoreLogTest)
#include "QtCoreLogTest.moc"

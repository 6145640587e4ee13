// A conversation on the session bus is open only when the peer serves the topic: a program
// that holds the service's bus name without the topic's object counts as absent, so the link
// starts the teleprompter's program as it does when nobody holds the name. Run under
// dbus-run-session.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "DdeBusClient.h"
#include "link/CuewiseLink.h"
#include "link/DdeBusNames.h"
#include "link/DdeNames.h"
#include "shell/Settings.h"

namespace lecterna {
namespace {

// The teleprompter's bus name held on a connection of its own that serves no object.
struct NameOnly {
    NameOnly()
        : Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("name-only"))),
          Name(QString::fromStdString(dde::BusNameForService(dde::kCuewiseService))) {
        Held = Bus.registerService(Name);
    }
    ~NameOnly() {
        Bus.unregisterService(Name);
        QDBusConnection::disconnectFromBus(Bus.name());
    }

    QDBusConnection Bus;
    QString Name;
    bool Held = false;
};

}  // namespace

class DdeBusTopicTest : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("PATH", "/usr/bin:/bin"); }

    void ANameWithoutTheTopicsObjectIsNoConversation() {
        NameOnly peer;
        QVERIFY(peer.Held);
        DdeBusClient client{QDBusConnection::sessionBus()};
        QVERIFY(!client.OpenConversation(dde::kCuewiseService, dde::kCuewiseTopic));
        QVERIFY(!client.ConversationOpen());
        // Nothing to advise or poke on: both are refused without a call.
        QVERIFY(!client.StartAdvise(dde::kCuewiseItem));
        client.PokeAsync(dde::kCuewiseItem, std::string("Keynote\0", 8));
        QCOMPARE(client.PokesInFlight(), 0);
    }

    void TheLinkStartsTheProgramAsForAnAbsentPeer() {
        NameOnly peer;
        QVERIFY(peer.Held);
        // A stand-in teleprompter program on PATH that only records that it was started.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString started = folder.filePath(QStringLiteral("started"));
        const QString program = folder.filePath(QString::fromLatin1(dde::kCuewiseService));
        {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                             .arg(started)
                             .toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        qputenv("PATH", (folder.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());

        Settings values;
        values.CuewiseLinkEnabled = true;
        PresetTable presets{};
        DdeBusClient client{QDBusConnection::sessionBus()};
        CuewiseLink link{CuewiseLinkLinks{.Values = values,
                                          .Presets = presets,
                                          .Client = client,
                                          .SetDatabaseSelection = {},
                                          .CodePage = SystemCodePage("UTF-8"),
                                          .UserLocale = std::locale::classic()}};
        link.OpenCuewiseLink();
        QVERIFY(link.CuewiseLinkOpen());
        QVERIFY(!link.ConversationOpen());
        // The start attempt names the topic, as for a teleprompter that is not running.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 10000);
        QFile record(started);
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(record.readAll(), QByteArray(dde::kCuewiseTopic));
        // The name was there all along, and still no topic: the start ends without a
        // conversation.
        QTRY_VERIFY_WITH_TIMEOUT(!link.StartPending(), 10000);
        QVERIFY(!link.ConversationOpen());
    }
};

}  // namespace lecterna

QTEST_MAIN(lecterna::DdeBusTopicTest)
#include "DdeBusTopicTest.moc"

// The remote's HTTP rules without a socket: the token and its failure limit, the body limit,
// every request of the API with its answers, malformed bodies, and the page's files.
#include "RemoteApi.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CommandRig.h"

namespace lecterna {
namespace {

constexpr char kToken[] = "Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV4";

class RemoteApiTest : public ::testing::Test, protected test::CommandRig {
protected:
    RemoteApiTest() {
        presets[4].ID = u"Chair";
        presets[9].ID = u"Keynote";
        runOrder.RunOrderList = {"4", "9"};
        cycle.StartComms(false);
        api.SetCommandListener([this](const QString& what, const QString& peer) { heard.append(peer + ": " + what); });
    }

    RemoteReply Send(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                     const QByteArray& auth = QByteArray("Bearer ") + kToken, const QString& peer = "192.0.2.7") {
        return api.Handle({method, target, auth, body, peer});
    }
    static QJsonObject Json(const RemoteReply& reply) { return QJsonDocument::fromJson(reply.Body).object(); }

    std::int64_t now = 1000;
    RemoteApi api{commands, [] { return std::string(kToken); }, [this] { return now; }};
    QStringList heard;
};

TEST_F(RemoteApiTest, TheTokenComesAsABearerOrInTheQueryAndNothingElseWill) {
    struct Case {
        QByteArray target, auth;
        int status;
    };
    const Case cases[] = {
        {"/api/state", QByteArray("Bearer ") + kToken, 200},
        {QByteArray("/api/state?token=") + kToken, "", 200},
        {"/api/state", "", 401},
        {"/api/state", "Bearer wrong", 401},
        {"/api/state", QByteArray("Basic ") + kToken, 401},
        {"/api/state?token=", "", 401},
        {QByteArray("/api/state?token=") + QByteArray(kToken).chopped(1), "", 401},
        {QByteArray("/api/state?token=") + kToken + "x", "", 401},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send("GET", c.target, {}, c.auth, "192.0.2.1").Status, c.status)
            << c.target.constData() << " " << c.auth.constData();
    }
}

TEST_F(RemoteApiTest, AnAddressThatKeepsFailingIsRefusedForAWhileOthersAreNot) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Send("GET", "/api/state", {}, "Bearer nope").Status, 401);
    EXPECT_EQ(Send("GET", "/api/state", {}, "Bearer nope").Status, 401);
    // Now even the right token is turned away from that address...
    EXPECT_EQ(Send("GET", "/api/state").Status, 429);
    EXPECT_EQ(Send("POST", "/api/abort").Status, 429);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    // ...but not from another one, and not after the block.
    EXPECT_EQ(Send("GET", "/api/state", {}, QByteArray("Bearer ") + kToken, "192.0.2.8").Status, 200);
    now += 60'001;
    EXPECT_EQ(Send("GET", "/api/state").Status, 200);
}

TEST_F(RemoteApiTest, BodiesOverFourKibibytesAreRefusedBeforeAnythingElse) {
    const QByteArray big = "{\"entry\": 1" + QByteArray(4100, ' ') + "}";
    EXPECT_EQ(Send("POST", "/api/runorder/take", big).Status, 413);
    EXPECT_EQ(Send("POST", "/api/runorder/take", big, "").Status, 413);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    const QByteArray fits = "{\"entry\": 1" + QByteArray(4096 - 12, ' ') + "}";
    ASSERT_EQ(fits.size(), 4096);
    EXPECT_EQ(Send("POST", "/api/runorder/take", fits).Status, 202);
}

TEST_F(RemoteApiTest, EachCommandAnswersAsTheContractSays) {
    struct Case {
        QByteArray target, body;
        int status;
        StandCommand pending;
    };
    const Case cases[] = {
        {"/api/runorder/take", "{\"entry\": 2}", 202, StandCommand::RunOrderTake},
        {"/api/runorder/take", "{}", 202, StandCommand::RunOrderTake},
        {"/api/runorder/take", "", 202, StandCommand::RunOrderTake},
        {"/api/runorder/take", "{\"entry\": 3}", 404, StandCommand::None},
        {"/api/runorder/next", "", 202, StandCommand::RunOrderTake},
        {"/api/preset/take", "{\"preset\": 10}", 202, StandCommand::DatabaseTake},
        {"/api/preset/take", "{\"name\": \"Chair\"}", 202, StandCommand::DatabaseTake},
        {"/api/preset/take", "{\"preset\": 501}", 404, StandCommand::None},
        {"/api/preset/take", "{\"name\": \"Nobody\"}", 404, StandCommand::None},
        {"/api/abort", "", 202, StandCommand::Abort},
    };
    for (const Case& c : cases) {
        cycle.SetPendingCommand(StandCommand::None);
        runOrder.RunOrderPosition = 1;
        const RemoteReply reply = Send("POST", c.target, c.body);
        EXPECT_EQ(reply.Status, c.status) << c.target.constData() << " " << c.body.constData();
        EXPECT_EQ(cycle.PendingCommand(), c.pending) << c.target.constData() << " " << c.body.constData();
        EXPECT_EQ(reply.ContentType, "application/json; charset=utf-8");
        if (c.status == 202) {
            EXPECT_EQ(Json(reply), QJsonObject({{"accepted", true}}));
        } else {
            EXPECT_FALSE(Json(reply).value("error").toString().isEmpty());
        }
    }
    EXPECT_EQ(database.DatabaseRow, 5);  // the name's preset, last taken by name
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_TRUE(heard.first().startsWith("192.0.2.7: take run order entry 2")) << heard.first().toStdString();
}

TEST_F(RemoteApiTest, NextPastTheLastEntryIs404) {
    runOrder.RunOrderPosition = 2;
    EXPECT_EQ(Send("POST", "/api/runorder/next").Status, 404);
}

TEST_F(RemoteApiTest, MalformedRequestsAre400AndChangeNothing) {
    const QByteArray bodies[][2] = {
        {"/api/runorder/take", "{\"entry\": "},
        {"/api/runorder/take", "[1]"},
        {"/api/runorder/take", "{\"entry\": \"2\"}"},
        {"/api/runorder/take", "{\"entry\": 1.5}"},
        {"/api/runorder/take", "{\"entry\": 1e300}"},
        {"/api/runorder/take", "{\"entry\": null}"},
        {"/api/preset/take", "{}"},
        {"/api/preset/take", "{\"preset\": 1, \"name\": \"Chair\"}"},
        {"/api/preset/take", "{\"name\": 5}"},
        {"/api/preset/take", "{\"preset\": true}"},
        {"/api/abort", "not json"},
        {"/api/runorder/next", "\"text\""},
        {"/api/preset/take", QByteArray("{\"name\": \"\xff\xfe\"}")},
    };
    for (const auto& [target, body] : bodies) {
        const RemoteReply reply = Send("POST", target, body);
        EXPECT_EQ(reply.Status, 400) << target.constData() << " " << body.constData();
        EXPECT_FALSE(Json(reply).value("error").toString().isEmpty()) << body.constData();
    }
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

TEST_F(RemoteApiTest, WrongMethodsAndUnknownPathsAreRefused) {
    EXPECT_EQ(Send("GET", "/api/abort").Status, 405);
    EXPECT_EQ(Send("POST", "/api/state").Status, 405);
    EXPECT_EQ(Send("DELETE", "/api/runorder/take").Status, 405);
    EXPECT_EQ(Send("GET", "/api/nothing").Status, 404);
    EXPECT_EQ(Send("POST", "/", "x").Status, 405);
    EXPECT_EQ(Send("GET", "http://elsewhere/api/state").Status, 400);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

TEST_F(RemoteApiTest, ARefusedCommandIs409) {
    cycle.SetPendingCommand(StandCommand::Abort);
    EXPECT_EQ(Send("POST", "/api/preset/take", "{\"preset\": 10}").Status, 409);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    EXPECT_EQ(Send("POST", "/api/abort").Status, 202);
}

TEST_F(RemoteApiTest, TheStateCarriesEveryField) {
    const QJsonObject state = Json(Send("GET", "/api/state"));
    EXPECT_TRUE(state.value("online").toBool());
    EXPECT_EQ(state.value("stands").toArray().size(), 8);
    EXPECT_EQ(state.value("stands").toArray().at(0).toObject(),
              QJsonObject({{"stand", 1}, {"actual", 0}, {"target", 0}, {"online", false}}));
    const QJsonObject order = state.value("runOrder").toObject();
    EXPECT_EQ(order.value("current").toInt(), 1);
    EXPECT_EQ(order.value("entries").toArray().at(1).toObject(),
              QJsonObject({{"entry", 2}, {"preset", 10}, {"name", "Keynote"}}));
    EXPECT_EQ(state.value("presets").toArray().size(), 2);
    EXPECT_EQ(state.value("speaker").toString(), "");
}

TEST_F(RemoteApiTest, ThePageComesFromTheProgramAndNothingElseIsServed) {
    const RemoteReply page = Send("GET", "/", {}, "");
    EXPECT_EQ(page.Status, 200);
    EXPECT_EQ(page.ContentType, "text/html; charset=utf-8");
    EXPECT_TRUE(page.Body.contains("Lecterna remote"));
    EXPECT_EQ(Send("GET", "/remote.js", {}, "").Status, 200);
    EXPECT_EQ(Send("GET", "/remote.css", {}, "").Status, 200);
    for (const QByteArray target : {"/etc/passwd", "/../../etc/passwd", "/%2e%2e/standlift.ini", "/remote.token"}) {
        EXPECT_EQ(Send("GET", target, {}, "").Status, 404) << target.constData();
    }
}

}  // namespace
}  // namespace lecterna

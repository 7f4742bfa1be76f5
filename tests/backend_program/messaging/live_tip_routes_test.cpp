// The chat lines the fenk-backend program writes for live shares: an
// invitation, its answer and its end reach both people as "fenk.live" tips;
// pausing writes none.
#include "backend_program/program_calls.h"

#include "api/biz_api.h"

#include <QWebSocket>

using namespace fenk;
using fenk::test::await;
using fenk::test::waitUntil;

namespace {

constexpr int kTipDeadline = test::kProgramDeadline;

// A logged-in IM link that keeps the live tips pushed to it.
struct LiveTipLink {
    QWebSocket socket;
    bool loggedIn = false;
    std::vector<Json> tips;
    // The handlers are connected before the socket opens, so neither the connection nor the first
    // frame can be missed.
    LiveTipLink(quint16 port, const api::AuthResult& who) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            // With exceptions turned off, unreadable text gives a discarded value, which is not an
            // object and is dropped on the next line.
            const Json f = Json::parse(text.toStdString(), nullptr, false);
            if (!f.is_object()) return;
            // The login is sent with id 1, so a frame with that id is its answer.
            if (f.value("id", 0) == 1) loggedIn = true;
            if (f.value("type", "") != "msg") return;
            const Json& m = f["message"];
            const Json data = Json::parse(m["customElem"].value("data", "{}"), nullptr, false);
            // Both the content type and the type inside the data must match, which keeps other
            // custom messages out of the tips. The data was itself JSON in a string, so it is kept
            // parsed for the tests to compare.
            if (m.value("contentType", 0) == 110 && data.value("type", "") == "fenk.live")
                tips.push_back(Json{{"op", data["op"]}, {"sendID", m["sendID"]}, {"data", data}});
        });
        QObject::connect(&socket, &QWebSocket::connected, [this, who] {
            socket.sendTextMessage(QString::fromStdString(Json{{"type", "login"}, {"id", 1},
                                                               {"userID", who.userID.toStdString()},
                                                               {"token", who.imToken.toStdString()}}
                                                              .dump()));
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(port)));
        // The constructor returns once the login is answered or the deadline has passed, so that
        // later pushes find the link ready.
        waitUntil([this] { return loggedIn; }, kTipDeadline);
    }
    // The operations in the order they arrived, which lets a test compare a whole sequence at
    // once.
    QStringList ops() const {
        QStringList out;
        for (const Json& t : tips) out << QString::fromStdString(t["op"].get<std::string>());
        return out;
    }
};

class LiveTipRoutesTest : public test::ProgramRoutesTest {
protected:
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-live-tips"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kTipDeadline);
    }
};

TEST_F(LiveTipRoutesTest, InvitationAnswerAndEndReachBothChats) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    LiveTipLink aliceLink(backend.port(), alice), bobLink(backend.port(), bob);
    // The token is asked for through a callback that refers to the sign-in result, so alice and
    // bob must outlive their api objects.
    api::BizApi a([&] { return alice.imToken; }, [] { return QString(); });
    api::BizApi b([&] { return bob.imToken; }, [] { return QString(); });

    const auto share = await(a.inviteLive(bob.userID, 15), kTipDeadline);
    ASSERT_TRUE(share);
    // Waiting for exactly one tip on each side covers the inviter too: her own chat also shows the
    // card.
    ASSERT_TRUE(waitUntil([&] { return aliceLink.tips.size() == 1 && bobLink.tips.size() == 1; }, kTipDeadline));
    EXPECT_EQ(bobLink.tips[0]["sendID"], alice.userID.toStdString());
    EXPECT_EQ(bobLink.tips[0]["data"], (Json{{"type", "fenk.live"}, {"op", "invite"},
                                             {"share", share->id.toStdString()}, {"minutes", 15}}));

    // Inviting again while the share is open returns it and writes no second card.
    const auto again = await(a.inviteLive(bob.userID, 30), kTipDeadline);
    ASSERT_TRUE(again);
    // The second call asks for 30 minutes but gets the id of the open share; a second card would
    // push the later count of 3 tips off.
    EXPECT_EQ(again->id, share->id);

    // Each operation is awaited before the next begins, which fixes the order of the tips.
    await(b.liveOp(share->id, "accept"), kTipDeadline);
    await(b.liveOp(share->id, "pause"), kTipDeadline);
    await(a.liveOp(share->id, "stop"), kTipDeadline);
    ASSERT_TRUE(waitUntil([&] { return bobLink.tips.size() == 3; }, kTipDeadline));
    // Four operations leave three tips: had the pause written one, it would stand between "accept"
    // and "stop".
    EXPECT_EQ(bobLink.ops(), (QStringList{"invite", "accept", "stop"}));
    ASSERT_TRUE(waitUntil([&] { return aliceLink.tips.size() == 3; }, kTipDeadline));
    // A tip is sent in the name of whoever acted, so the acceptance comes from bob even in alice's
    // chat.
    EXPECT_EQ(aliceLink.tips[1]["sendID"], bob.userID.toStdString());
    // A refused operation writes nothing.
    EXPECT_THROW(await(b.liveOp(share->id, "stop"), kTipDeadline), api::BizException);
    // Lets frames that are already waiting reach the link before the count is checked.
    test::processEvents();
    EXPECT_EQ(bobLink.tips.size(), 3u);
}

}  // namespace

// Edits and the preference mirror of the fenk-backend program: only the
// sender edits, only inside the edit window, the other members hear of it,
// and preferences merge per user.
#include "backend_program/im_test_link.h"

#include <QWebSocket>

using namespace fenk;
using fenk::test::await;
using fenk::test::waitUntil;
using EditAnswer = fenk::test::ProgramAnswer;

namespace {

constexpr int kEditDeadline = test::kProgramDeadline;

using EditLink = test::ImTestLink;

class EditRoutesTest : public test::ProgramRoutesTest {
protected:
    // Returns the full sign-in result, since a link needs both the user id and the IM token. The
    // api object is local, so the task is awaited before it goes out of scope.
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-edits"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kEditDeadline);
    }
};

TEST_F(EditRoutesTest, OnlyTheSenderEditsInsideTheWindowAndPeersHearOfIt) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    const quint16 port = backend.port();
    // Both links are logged in before anything is sent or edited, so bob's link is already
    // listening when the edit notice goes out.
    EditLink aliceLink(port, alice), bobLink(port, bob);
    // The login used id 1 on this link, so requests start at 2 to keep their replies apart from
    // it.
    const Json sent = aliceLink.request(
        {{"type", "send"},
         {"message", {{"clientMsgID", "edit-me"}, {"sendID", alice.userID.toStdString()},
                      {"recvID", bob.userID.toStdString()}, {"sessionType", 1}, {"contentType", 101},
                      {"textElem", {{"content", "helo"}}}}}},
        2);
    ASSERT_EQ(sent.value("errCode", -1), 0) << sent.dump();
    // The server assigns the seq, and the edit route finds the message by it, not by the client's
    // id.
    const qint64 seq = sent["data"]["seq"].get<qint64>();
    // The id joins both user ids with alice's first, giving si_u1001_u1002; swapped, it would name
    // another conversation.
    const QString conv = "si_" + QStringList({alice.userID, bob.userID}).join("_");
    // The IM token also authorizes the HTTP routes.
    const QByteArray at = alice.imToken.toUtf8(), bt = bob.imToken.toUtf8();

    struct Case {
        const char* what;
        QByteArray token;
        Json body;
        int status;
    };
    // The one accepted edit stands last, so every refusal is judged against the untouched message.
    // A text of spaces counts as empty, and the seeded message at seq 1 is alice's own, so its age
    // is what refuses it.
    const std::vector<Case> cases = {
        {"someone else's message", bt, {{"conversationID", conv.toStdString()}, {"seq", seq}, {"text", "x"}}, 403},
        {"a seeded message an hour old", at, {{"conversationID", conv.toStdString()}, {"seq", 1}, {"text", "x"}}, 403},
        {"no seq", at, {{"conversationID", conv.toStdString()}, {"text", "x"}}, 400},
        {"an empty text", at, {{"conversationID", conv.toStdString()}, {"seq", seq}, {"text", "  "}}, 400},
        {"no such message", at, {{"conversationID", conv.toStdString()}, {"seq", 999}, {"text", "x"}}, 404},
        {"not a member", signIn("carol", "carol-demo-3").imToken.toUtf8(),
         {{"conversationID", conv.toStdString()}, {"seq", seq}, {"text", "x"}}, 403},
        {"the sender in time", at, {{"conversationID", conv.toStdString()}, {"seq", seq}, {"text", "hello"}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("POST", "/biz/msgs/edit", c.token, c.body).status, c.status);
    }
    // The notice travels over bob's link separately from the HTTP answer, so it has to be waited
    // for; its text is only searched for the name of the notice.
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& f : bobLink.frames)
            if (f.value("type", std::string()) == "business" &&
                f.value("notice", std::string()).find("tavro.edit") != std::string::npos)
                return true;
        return false;
    }, kEditDeadline));

    const EditAnswer edits = call("POST", "/biz/msgs/edits", bt,
                                  {{"conversationID", conv.toStdString()}, {"clientMsgIDs", {"edit-me", "other"}}});
    EXPECT_EQ(edits.status, 200);
    // The peer reads the new text, and the id "other", which has no edit, is left out instead of
    // being reported as an error.
    EXPECT_EQ(edits.body["edits"], (Json{{"edit-me", "hello"}}));
    EXPECT_GT(edits.body["editedAt"]["edit-me"].get<qint64>(), 0);
    // The list holds 201 ids, and the whole request is refused rather than answered in part.
    EXPECT_EQ(call("POST", "/biz/msgs/edits", bt,
                   {{"conversationID", conv.toStdString()}, {"clientMsgIDs", Json(std::vector<std::string>(201, "x"))}})
                  .status,
              400);
}

TEST_F(EditRoutesTest, CaptionsMayBeEmptiedButStayWithinTheirLimit) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    EditLink aliceLink(backend.port(), alice);
    // Raised before each use, so the first send goes out with id 2, after the login's 1.
    int requestID = 1;
    // Sends a picture message and returns its seq. The "ex" field carries JSON as a string, which
    // is where the caption and the view-once mark sit.
    auto send = [&](const char* id, const char* ex) {
        const Json sent = aliceLink.request(
            {{"type", "send"},
             {"message", {{"clientMsgID", id}, {"sendID", alice.userID.toStdString()},
                          {"recvID", bob.userID.toStdString()}, {"sessionType", 1}, {"contentType", 102},
                          {"pictureElem", {{"sourcePicture", {{"url", "x"}}}}}, {"ex", ex}}}},
            ++requestID);
        EXPECT_EQ(sent.value("errCode", -1), 0) << sent.dump();
        return sent["data"]["seq"].get<qint64>();
    };
    const qint64 captioned = send("pic", R"({"caption":"a view"})");
    const qint64 once = send("once-pic", R"({"once":true})");
    const std::string conv = ("si_" + QStringList({alice.userID, bob.userID}).join("_")).toStdString();
    const QByteArray at = alice.imToken.toUtf8();
    // The limit counts characters: 1024 emoji pass although they take 4096 bytes in UTF-8 and 2048
    // UTF-16 units, while 1025 plain letters fail. Spaces alone are accepted here and clear the
    // caption, whereas a text message refuses them.
    const struct {
        const char* what;
        qint64 seq;
        std::string text;
        int status;
    } cases[] = {
        {"1025 characters", captioned, std::string(1025, 'x'), 400},
        {"1024 emoji", captioned, [] { std::string s; for (int i = 0; i < 1024; ++i) s += "\xF0\x9F\x98\x80"; return s; }(), 200},
        {"view-once media", once, "hi", 400},
        {"an empty caption removes it", captioned, "  ", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("POST", "/biz/msgs/edit", at, {{"conversationID", conv}, {"seq", c.seq}, {"text", c.text}}).status,
                  c.status);
    }
}

// A PUT changes just the keys it names, and a null value removes its key.
TEST_F(EditRoutesTest, PreferencesMergePerUser) {
    const QByteArray at = signIn("alice", "alice-demo-1").imToken.toUtf8();
    const QByteArray bt = signIn("bob", "bob-demo-2").imToken.toUtf8();
    EXPECT_EQ(call("GET", "/biz/me/prefs", at).body, Json::object());
    const Json layout = {{"bar", {"emoji"}}, {"more", Json::array()}};
    EXPECT_EQ(call("PUT", "/biz/me/prefs", at, {{"desktopToolbar", layout}, {"other", 1}}).status, 200);
    EXPECT_EQ(call("GET", "/biz/me/prefs", at).body["desktopToolbar"], layout);
    EXPECT_EQ(call("GET", "/biz/me/prefs", bt).body, Json::object()) << "per user";
    EXPECT_EQ(call("PUT", "/biz/me/prefs", at, {{"desktopToolbar", nullptr}}).status, 200);
    // Only the toolbar was set to null, so "other" from the earlier PUT must still be there.
    EXPECT_EQ(call("GET", "/biz/me/prefs", at).body, (Json{{"other", 1}}));
    // The body has to be an object; an array has no keys to merge.
    EXPECT_EQ(call("PUT", "/biz/me/prefs", at, Json::array()).status, 400);
    EXPECT_EQ(call("GET", "/biz/me/prefs", "nope").status, 401);
}

}  // namespace

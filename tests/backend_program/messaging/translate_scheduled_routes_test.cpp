// Translation and scheduled messages of the fenk-backend program: members
// only, ok/skip/busy items from the demo translator, corrections of at most
// 200 characters; scheduled entries are the owner's alone, kept inside the
// time window, and sent through the relay to both sides.
#include "backend_program/im_test_link.h"

#include "backend/messaging/demo_translator.h"
#include "backend/messaging/scheduled_book.h"

#include <QDateTime>
#include <QWebSocket>

using namespace fenk;
using fenk::test::await;
using fenk::test::waitUntil;

namespace {

constexpr int kTsDeadline = test::kProgramDeadline;

using TsLink = test::ImTestLink;

class TranslateScheduledTest : public test::ProgramRoutesTest {
protected:
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-ts"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kTsDeadline);
    }
    static std::string isoIn(qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + ms, Qt::UTC)
            .toString(Qt::ISODateWithMs)
            .toStdString();
    }
};

Json tsText(const QString& id, const api::AuthResult& from, const api::AuthResult& to, const char* text) {
    return {{"type", "send"},
            {"message", {{"clientMsgID", id.toStdString()}, {"sendID", from.userID.toStdString()},
                         {"recvID", to.userID.toStdString()}, {"sessionType", 1}, {"contentType", 101},
                         {"textElem", {{"content", text}}}}}};
}

TEST_F(TranslateScheduledTest, TranslationAnswersMembersWithOkSkipAndBusyItems) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    const auto carol = signIn("carol", "carol-demo-3");
    TsLink link(backend.port(), alice);
    ASSERT_EQ(link.request(tsText("tr-hello", alice, bob, "hello world"), 2).value("errCode", -1), 0);
    ASSERT_EQ(link.request(tsText("tr-busy", alice, bob, "good morning #busy"), 3).value("errCode", -1), 0);
    const QString conv = "si_" + QStringList({alice.userID, bob.userID}).join("_");
    const QByteArray bt = bob.imToken.toUtf8();
    const Json items = Json::array({{{"clientMsgID", "tr-hello"}, {"seq", 1}},
                                    {{"clientMsgID", "tr-busy"}, {"seq", 2}},
                                    {{"clientMsgID", "nope"}, {"seq", 9}}});
    const Json body{{"conversationID", conv.toStdString()}, {"target", "zh-CN"}, {"trigger", "auto"}, {"items", items}};

    const auto first = call("POST", "/biz/msgs/translate", bt, body);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    const Json& a = first.body["items"];
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0]["status"], "ok");
    EXPECT_EQ(a[0]["text"], "你好 世界");
    EXPECT_EQ(a[1]["status"], "busy");
    EXPECT_EQ(a[2]["status"], "missing");
    // Asked again, the busy one is answered.
    const auto second = call("POST", "/biz/msgs/translate", bt, body);
    EXPECT_EQ(second.body["items"][1]["status"], "ok");
    // Not a member of the chat.
    EXPECT_EQ(call("POST", "/biz/msgs/translate", carol.imToken.toUtf8(), body).status, 403);

    // Drafts: a table hit, an echo, the same language, nothing to translate.
    struct DraftCase {
        const char* text;
        const char* target;
        const char* via;
        const char* out;
    };
    for (const DraftCase& c : {DraftCase{"thanks friend", "ja", "table", "ありがとう 友達"},
                               DraftCase{"bonjour", "zh-CN", "echo", "[zh-CN] bonjour"},
                               DraftCase{"hello there", "en", "same", "hello there"},
                               DraftCase{"  ", "en", "skip", "  "}}) {
        const auto d = call("POST", "/biz/msgs/translate/draft", bt, {{"text", c.text}, {"target", c.target}});
        EXPECT_EQ(d.body.value("via", ""), c.via) << c.text;
        EXPECT_EQ(d.body.value("text", ""), c.out) << c.text;
    }

    // Corrections: 200 characters pass, 201 and blank ones do not.
    auto fix = [&](const QString& text) {
        return call("POST", "/biz/msgs/translate/correct", bt,
                    {{"conversationID", conv.toStdString()}, {"clientMsgID", "tr-hello"}, {"seq", 1},
                     {"target", "zh-CN"}, {"fix", text.toStdString()}})
            .status;
    };
    EXPECT_EQ(fix(QString(200, 'x')), 200);
    EXPECT_EQ(fix(QString(201, 'x')), 400);
    EXPECT_EQ(fix("   "), 400);

    // Settings: defaults, then a merged change and an auto chat.
    const auto settings = call("GET", "/biz/me/translate", bt);
    EXPECT_EQ(settings.body.value("available", false), true);
    EXPECT_EQ(call("PUT", "/biz/me/translate", bt, {{"draftSend", "translated"}}).status, 200);
    EXPECT_EQ(call("PUT", "/biz/me/translate", bt, {{"draftSend", "loud"}}).status, 400);
    EXPECT_EQ(call("PUT", "/biz/me/translate/auto", bt, {{"conversationID", conv.toStdString()}, {"on", true}}).status, 200);
    const auto after = call("GET", "/biz/me/translate", bt);
    EXPECT_EQ(after.body["draftSend"], "translated");
    EXPECT_EQ(after.body["auto"], Json::array({conv.toStdString()}));
}

TEST_F(TranslateScheduledTest, ScheduledEntriesKeepTheWindowAndTheOwnerAndGoThroughTheRelay) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    const QString conv = "si_" + QStringList({alice.userID, bob.userID}).join("_");
    const QByteArray at = alice.imToken.toUtf8(), bt = bob.imToken.toUtf8();
    auto add = [&](qint64 aheadMs, const QByteArray& token) {
        return call("POST", "/biz/msgs/scheduled", token,
                    {{"conversationID", conv.toStdString()}, {"at", isoIn(aheadMs)}, {"contentType", 101},
                     {"content", {{"content", "later"}}}, {"ex", ""}});
    };
    EXPECT_EQ(add(59'000, at).status, 400);
    EXPECT_EQ(add(365LL * 24 * 3600 * 1000 + 60'000, at).status, 400);
    // The exact minimum is the book's own test (its clock is injected); against
    // the program's real clock a margin keeps a slow request inside the window.
    const auto kept = add(120'000, at);
    ASSERT_EQ(kept.status, 200) << kept.body.dump();
    EXPECT_EQ(add(365LL * 24 * 3600 * 1000, at).status, 200);
    const std::string id = kept.body["id"];
    // Not a chat of mine; a text without content.
    EXPECT_EQ(call("POST", "/biz/msgs/scheduled", at,
                   {{"conversationID", "si_x_y"}, {"at", isoIn(120'000)}, {"contentType", 101},
                    {"content", {{"content", "x"}}}})
                  .status,
              403);
    EXPECT_EQ(call("POST", "/biz/msgs/scheduled", at,
                   {{"conversationID", conv.toStdString()}, {"at", isoIn(120'000)}, {"contentType", 101},
                    {"content", Json::object()}})
                  .status,
              400);

    const QString path = QString::fromStdString("/biz/msgs/scheduled/" + id);
    // Bob sees none of Alice's entries and cannot touch them.
    EXPECT_EQ(call("GET", "/biz/msgs/scheduled?conv=" + conv, bt).body["scheduled"].size(), 0u);
    EXPECT_EQ(call("DELETE", path, bt).status, 404);
    EXPECT_EQ(call("POST", path + "/send", bt).status, 404);
    EXPECT_EQ(call("PUT", path, bt, {{"at", isoIn(3'600'000)}}).status, 404);
    // Rescheduling keeps the window too.
    EXPECT_EQ(call("PUT", path, at, {{"at", isoIn(10'000)}}).status, 400);
    EXPECT_EQ(call("PUT", path, at, {{"at", isoIn(3'600'000)}}).status, 200);
    EXPECT_EQ(call("GET", "/biz/msgs/scheduled?conv=" + conv, at).body["scheduled"].size(), 2u);

    // Sent now: both sides' links get the message from Alice, and it leaves the list.
    TsLink aliceLink(backend.port(), alice), bobLink(backend.port(), bob);
    EXPECT_EQ(call("POST", path + "/send", at).status, 200);
    waitUntil([&] { return bobLink.pushed("msg") && aliceLink.pushed("msg"); }, kTsDeadline);
    ASSERT_NE(bobLink.pushed("msg"), nullptr);
    const Json& m = (*bobLink.pushed("msg"))["message"];
    EXPECT_EQ(m["sendID"], alice.userID.toStdString());
    EXPECT_EQ(m["textElem"]["content"], "later");
    EXPECT_GT(m.value("seq", 0), 0);
    EXPECT_NE(aliceLink.pushed("msg"), nullptr);
    EXPECT_EQ(call("GET", "/biz/msgs/scheduled?conv=" + conv, at).body["scheduled"].size(), 1u);
    EXPECT_EQ(call("DELETE", path, at).status, 404);
}

// The book's clock is injected: entries go out once their time has come,
// not a tick before, and a failed send stays listed with its reason.
TEST(ScheduledBookTest, DueEntriesGoOutAtTheirTimeAndFailuresStayListed) {
    Json data = Json::object();
    qint64 now = 1'000'000;
    QStringList sent;
    QString failWith;
    backend::ScheduledBook book(
        data, [&] { return now; },
        [&](const QString& owner, const Json& e) {
            if (!failWith.isEmpty()) return failWith;
            sent << owner + ":" + QString::fromStdString(e["content"]["content"].get<std::string>());
            return QString();
        });
    auto added = book.add("alice", "si_alice_bob", now + 60'000, 101, {{"content", "one"}}, "");
    ASSERT_TRUE(std::holds_alternative<Json>(added));
    EXPECT_TRUE(std::holds_alternative<QString>(book.add("alice", "si_alice_bob", now + 59'000, 101, {{"content", "x"}}, "")));
    now += 59'999;
    EXPECT_EQ(book.sendDue(), 0);
    now += 1;
    EXPECT_EQ(book.sendDue(), 1);
    EXPECT_EQ(sent, QStringList{"alice:one"});
    EXPECT_TRUE(book.list("alice", "si_alice_bob").empty());

    book.add("alice", "si_alice_bob", now + 60'000, 101, {{"content", "two"}}, "");
    failWith = "not a member";
    now += 60'000;
    EXPECT_EQ(book.sendDue(), 0);
    const Json left = book.list("alice", "si_alice_bob");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["status"], "failed");
    EXPECT_EQ(left[0]["err"], "not a member");
    // A failed entry is not retried by itself.
    failWith.clear();
    EXPECT_EQ(book.sendDue(), 0);
}

}  // namespace

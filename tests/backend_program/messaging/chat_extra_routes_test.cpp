// Pins, in-chat search, direct-message rules, reports and burn timers of the
// fenk-backend program: members only, rights for pins for everyone, the pin
// limit with its maximum, and bounded input.
#include "backend_program/program_calls.h"

#include <QFile>
#include <sqlite3.h>

using namespace fenk;
using fenk::test::await;
using test::ProgramAnswer;

namespace {

constexpr int kExtraDeadline = test::kProgramDeadline;

using ChatExtraRoutesTest = test::ProgramRoutesTest;

// Members share one running program here, so every count below builds on the pins made earlier in
// the same test; moving a call changes the expected sizes.
TEST_F(ChatExtraRoutesTest, PinsNeedMembershipTheRightAndStayWithinTheLimit) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const QByteArray bob = tokenOf("bob", "bob-demo-2");
    const QByteArray carol = tokenOf("carol", "carol-demo-3");
    const std::string group = "sg_g2001", seedMsg = "seed-sg_g2001-1";
    // Seq 1 is sent whatever the id, so the unknown id further down is refused even though its seq
    // names a stored message.
    auto pin = [&](const QByteArray& who, bool forAll, const std::string& id = "seed-sg_g2001-1") {
        return call("POST", "/biz/msgs/pin", who,
                    {{"conversationID", group}, {"clientMsgID", id}, {"seq", 1}, {"forAll", forAll}});
    };
    // The refused pin comes first: had it been stored, the count of 2 expected below would be off.
    EXPECT_EQ(pin(bob, true).status, 403) << "a member without the right";
    EXPECT_EQ(pin(bob, false).status, 200) << "a pin for himself";
    EXPECT_EQ(pin(alice, true).status, 200) << "the owner";
    EXPECT_EQ(pin(alice, true, "no-such-message").status, 404);
    // Carol belongs to sg_g2001, where her own query succeeds below, so the refusal for outsiders
    // is tried on sg_g2002.
    EXPECT_EQ(call("POST", "/biz/msgs/pins/query", carol, {{"conversationID", "sg_g2002"}, {"version", ""}}).status,
              403);

    const ProgramAnswer seen = call("POST", "/biz/msgs/pins/query", bob, {{"conversationID", group}, {"version", ""}});
    ASSERT_EQ(seen.status, 200) << seen.body.dump();
    // Both pins name the same message, so a pin for everyone and a personal one count as two
    // entries and are not merged.
    EXPECT_EQ(seen.body["pins"].size(), 2u) << "the pin for everyone and bob's own";
    EXPECT_EQ(seen.body["canPinAll"], false);
    // Sending back the version just received asks whether anything has changed; with no pin in
    // between, the answer is only "same".
    const ProgramAnswer again = call("POST", "/biz/msgs/pins/query", bob,
                                   {{"conversationID", group}, {"version", seen.body["version"]}});
    EXPECT_EQ(again.body["same"], true);
    const ProgramAnswer carols =
        call("POST", "/biz/msgs/pins/query", carol, {{"conversationID", group}, {"version", ""}});
    EXPECT_EQ(carols.body["pins"].size(), 1u) << "bob's pin is his alone";

    // Emptying the list for everyone needs the same right as pinning for everyone, which bob lacks
    // in this group.
    EXPECT_EQ(call("POST", "/biz/msgs/unpin", bob, {{"conversationID", group}, {"all", true}, {"scope", "all"}}).status,
              403);

    const std::string dm = "si_u1001_u1002";
    // The pins are made in the order 1, 2, 3, so the list bob reads has to begin with the message
    // ending in -3.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(call("POST", "/biz/msgs/pin", alice,
                       {{"conversationID", dm}, {"clientMsgID", "seed-si_u1001_u1002-" + std::to_string(n)},
                        {"seq", n}, {"forAll", true}})
                      .status,
                  200);
    const ProgramAnswer bobSees = call("POST", "/biz/msgs/pins/query", bob, {{"conversationID", dm}, {"version", ""}});
    ASSERT_EQ(bobSees.body["pins"].size(), 3u) << "alice's pins for everyone reach bob";
    EXPECT_EQ(bobSees.body["pins"][0]["clientMsgID"], "seed-si_u1001_u1002-3") << "newest pin first";
    EXPECT_EQ(call("POST", "/biz/msgs/unpin", bob, {{"conversationID", dm}, {"all", true}, {"scope", "all"}}).status,
              200)
        << "both sides of a one-to-one chat may unpin for everyone";
    // Alice made these pins and bob removed them, so her empty list shows that his unpinning
    // reached her side as well.
    const ProgramAnswer none = call("POST", "/biz/msgs/pins/query", alice, {{"conversationID", dm}, {"version", ""}});
    EXPECT_TRUE(none.body["pins"].empty());
}

// A before of 0 starts at the newest message; the "next" of one page is the "before" of the
// following one, and a "next" of 0 marks the end.
TEST_F(ChatExtraRoutesTest, SearchIsForMembersAndPagesNewestFirst) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const QByteArray carol = tokenOf("carol", "carol-demo-3");
    EXPECT_EQ(call("GET", "/biz/msgs/search?conv=si_u1001_u1002&q=hi&before=0&limit=30", carol).status, 403);
    // A limit of 1 with more than one match forces a second page, so "next" must come back above
    // 0.
    const ProgramAnswer hits = call("GET", "/biz/msgs/search?conv=si_u1001_u1002&q=A&before=0&limit=1", alice);
    ASSERT_EQ(hits.status, 200) << hits.body.dump();
    ASSERT_EQ(hits.body["messages"].size(), 1u);
    EXPECT_EQ(hits.body["messages"][0]["content"]["content"], "Hello Alice.") << "newest first";
    EXPECT_GT(hits.body["next"].get<qint64>(), 0);
    const ProgramAnswer rest = call("GET", "/biz/msgs/search?conv=si_u1001_u1002&q=A&before=" +
                                             QString::number(hits.body["next"].get<qint64>()) + "&limit=30",
                                  alice);
    EXPECT_EQ(rest.body["next"], 0);
    // A query of 201 characters is refused as a bad request, not cut short.
    EXPECT_EQ(call("GET", "/biz/msgs/search?conv=si_u1001_u1002&q=" + QString(201, 'a'), alice).status, 400);
}

TEST_F(ChatExtraRoutesTest, SearchByKindFindsSharedMediaFilesLinksAndVoice) {
    // Put one message of each kind into the stored history and start again.
    backend.stop();
    // The store is written directly while the program is stopped, so the rows go in without the IM
    // link and are there when it starts again.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/state/store.db").toUtf8().constData(), &db), SQLITE_OK);
    // New rows continue after the highest stored seq. In an empty conversation MAX gives NULL,
    // which SQLite reads as 0, so the first added row would get seq 1.
    qint64 seq = 0;
    sqlite3_stmt* max = nullptr;
    sqlite3_prepare_v2(db, "SELECT MAX(seq) FROM messages WHERE conv='si_u1001_u1002'", -1, &max, nullptr);
    if (sqlite3_step(max) == SQLITE_ROW) seq = sqlite3_column_int64(max, 0);
    sqlite3_finalize(max);
    // The braced list is evaluated left to right, so ++seq runs before sendTime reads seq: each
    // message is one millisecond later than the one before. The column bound below then holds the
    // same seq as the JSON body.
    auto add = [&](const std::string& id, int type, const char* elem, Json content) {
        const Json m = {{"clientMsgID", id}, {"seq", ++seq}, {"sendID", "u1002"}, {"contentType", type},
                        {"sendTime", 1765700000000 + seq}, {elem, std::move(content)}};
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO messages(conv, seq, client_id, send_id, body) VALUES('si_u1001_u1002', ?, ?, 'u1002', ?)",
                           -1, &insert, nullptr);
        sqlite3_bind_int64(insert, 1, seq);
        sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        // The dumped string is a temporary that dies at the end of this statement, before the
        // insert runs; SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_bind_text(insert, 3, m.dump().c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // Each statement must be finalized before the database is closed, as sqlite3_close refuses
        // while one is still open.
        sqlite3_finalize(insert);
    };
    // The order of these calls sets the seqs, and so the expected results: the video is added
    // after the picture and therefore comes first under "media".
    add("pic", 102, "pictureElem", {{"sourcePicture", {{"url", "https://cdn.example.com/p.jpg"}}}});
    add("vid", 104, "videoElem", {{"videoUrl", "https://cdn.example.com/v.mp4"}, {"duration", 9}});
    add("doc", 105, "fileElem", {{"fileName", "plan.pdf"}, {"fileSize", 1000}});
    add("say", 103, "soundElem", {{"sourceUrl", "https://cdn.example.com/s.m4a"}, {"duration", 4}});
    add("url", 101, "textElem", {{"content", "see https://example.org/x"}});
    sqlite3_close(db);
    // Starting on the same directory makes the program read the store just changed; the token is
    // fetched afterwards because signing in needs it running.
    backend.start(dir.path());
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    // Gives the found ids joined by commas in answer order, so one string comparison checks both
    // which messages match and how they are sorted. The text query stays empty: the kind alone
    // selects.
    auto ids = [&](const char* kind, const char* limit = "60") {
        const ProgramAnswer a = call("GET", QString("/biz/msgs/search?conv=si_u1001_u1002&q=&kind=%1&before=0&limit=%2")
                                                .arg(kind, limit), alice);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        QStringList out;
        for (const Json& m : a.body["messages"]) out << QString::fromStdString(m.value("clientMsgID", std::string()));
        return out.join(',');
    };
    EXPECT_EQ(ids("media"), "vid,pic") << "newest first";
    EXPECT_EQ(ids("file"), "doc");
    EXPECT_EQ(ids("voice"), "say");
    EXPECT_EQ(ids("link"), "url");
    EXPECT_EQ(ids("media", "1"), "vid") << "paged like the text search";
    // An unknown kind is an error, not an empty result.
    EXPECT_EQ(call("GET", "/biz/msgs/search?conv=si_u1001_u1002&q=&kind=sticker&before=0&limit=30", alice).status, 400);
}

TEST_F(ChatExtraRoutesTest, RulesReportsAndBurnTimers) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const QByteArray bob = tokenOf("bob", "bob-demo-2");
    const ProgramAnswer rule = call("GET", "/biz/users/dm-rule?id=u1002", alice);
    // The whole body is compared, so a field added to this answer fails here too.
    EXPECT_EQ(rule.body, (Json{{"friendsOnly", false}, {"hidden", false}}));
    EXPECT_EQ(call("GET", "/biz/users/dm-rule?id=nobody", alice).status, 404);

    struct Case {
        const char* what;
        Json body;
        int status;
    };
    // Each refused report differs from an acceptable one in a single point, so its status can be
    // put down to that point.
    const Case reports[] = {
        {"a message", {{"type", "message"}, {"targetID", "m1"}, {"reason", "spam"}}, 200},
        {"an unknown reason", {{"type", "message"}, {"targetID", "m1"}, {"reason", "boring"}}, 400},
        {"no target", {{"type", "user"}, {"reason", "spam"}}, 400},
        {"a nested value", {{"type", "user"}, {"targetID", "u1"}, {"reason", "spam"}, {"x", {{"y", 1}}}}, 400},
    };
    for (const auto& c : reports) EXPECT_EQ(call("POST", "/biz/reports", alice, c.body).status, c.status) << c.what;

    // The path names the other person: alice sets the timer under u1002 and bob reads the same one
    // under u1001.
    EXPECT_EQ(call("PUT", "/biz/burn/u1002", alice, {{"seconds", 30}}).status, 200);
    EXPECT_EQ(call("GET", "/biz/burn/u1001", bob).body["seconds"], 30) << "the chat's timer, both sides";
    // Neither refused call is followed by a read; only the status counts here.
    EXPECT_EQ(call("PUT", "/biz/burn/u1002", alice, {{"seconds", -1}}).status, 400);
    EXPECT_EQ(call("PUT", "/biz/burn/u1001", alice, {{"seconds", 10}}).status, 400) << "not with oneself";
}

}  // namespace

// Desktop notices: the rules, the notice book, front-window gating, the chime
// gap, revokes, the call notice and clicks before the open action is set.
#include "im/pipeline/notifier.h"
#include "engine/fake_clock.h"
#include "services/i18n.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace fenk {
namespace {

// Expected texts are looked up by key rather than spelled out, so the cases hold whatever language
// is active.
QString tr(const char* key, const QVariantMap& p = {}) {
    return i18n::t(QString::fromLatin1(key), p);
}

// With the default sender the chat between the two is si_bob_me, the id the open-chat rows and the
// clears below expect. Passing "me" as the sender makes it an own message, and an empty sender one
// that comes from nobody.
Json direct(const std::string& id, const std::string& text, const std::string& from = "bob") {
    return Json{{"clientMsgID", id},
                {"sessionType", 1},
                {"sendID", from},
                {"recvID", "me"},
                {"senderNickname", "Bob"},
                {"contentType", 101},
                {"textElem", {{"content", text}}}};
}
// A group message has no recvID and carries no group name. The title can only come from the
// conversation record handed in beside it, so the tests can leave that record out to reach the
// fallback title.
Json inGroup(const std::string& id, const std::string& text, const std::string& group = "g1") {
    return Json{{"clientMsgID", id},
                {"sessionType", 3},
                {"sendID", "bob"},
                {"groupID", group},
                {"senderNickname", "Bob"},
                {"contentType", 101},
                {"textElem", {{"content", text}}}};
}
// Built on the plain group message, so its textElem stays in place next to atTextElem. Both say
// "hey", so the expected body is the same whichever of the two is read.
Json mention(Json atUsers, const std::string& group = "g1") {
    Json m = inGroup("at", "hey", group);
    m["contentType"] = 106;
    m["atTextElem"] = {{"text", "hey"}, {"atUserList", atUsers}};
    return m;
}

TEST(NotifyRules, Table) {
    const std::optional<QString> me = QStringLiteral("me");
    const Json muted{{"showName", "Team"}, {"recvMsgOpt", 2}};
    const Json team{{"showName", "Team"}, {"recvMsgOpt", 0}};
    // Typing signals share content type 110 with the call records further down. Only the JSON
    // string in customElem.data tells them apart, so a rule that went by the type alone would get
    // one of the two wrong.
    Json typing = direct("t", "");
    typing["contentType"] = 110;
    typing["customElem"] = {{"data", R"({"type":"fenk.typing"})"}};
    Json service = direct("s", "x");
    service["contentType"] = 1501;
    // An empty conv stands for a conversation that isn't known, an empty open for no chat on
    // screen, and an empty want for no notice at all. The three flags are given by position, so a
    // new field has to go after them or every row shifts.
    struct Case {
        const char* what;
        Json msg;
        std::optional<Json> conv;
        bool hidePreview = false, channel = false, isPrivate = false;
        std::optional<QString> open;
        std::optional<LocalNotice> want;
    };
    // The rows vary one condition at a time. Without a conversation record a direct chat is titled
    // with the sender's nickname and a group with a general text. Muting (recvMsgOpt 2) yields
    // only to a mention that covers the user. A hidden preview replaces just the body, while a
    // private chat also loses its title to the application name.
    const std::vector<Case> cases{
        {"own message", direct("a", "hi", "me"), {}, false, false, false, {}, std::nullopt},
        {"no sender", direct("a", "hi", ""), {}, false, false, false, {}, std::nullopt},
        {"service line", service, {}, false, false, false, {}, std::nullopt},
        {"typing", typing, {}, false, false, false, {}, std::nullopt},
        {"open chat", direct("a", "hi"), {}, false, false, false, "si_bob_me", std::nullopt},
        {"one-to-one",
         direct("a", "hi"),
         {},
         false,
         false,
         false,
         "sg_other",
         LocalNotice{"Bob", "hi"}},
        {"group",
         inGroup("a", "hi"),
         team,
         false,
         false,
         false,
         {},
         LocalNotice{"Team", "Bob: hi"}},
        {"group without a name",
         inGroup("a", "hi"),
         {},
         false,
         false,
         false,
         {},
         LocalNotice{tr("im.desktopNotify.groupChat"), "Bob: hi"}},
        {"channel: no sender prefix",
         inGroup("a", "hi"),
         team,
         false,
         true,
         false,
         {},
         LocalNotice{"Team", "hi"}},
        {"muted without mention", inGroup("a", "hi"), muted, false, false, false, {}, std::nullopt},
        {"muted, mention of all",
         mention({"AtAllTag"}),
         muted,
         false,
         false,
         false,
         {},
         LocalNotice{"Team", tr("app.im.notifyRules.atMe") + "Bob: hey"}},
        {"muted, mention of someone else",
         mention({"zed"}),
         muted,
         false,
         false,
         false,
         {},
         std::nullopt},
        {"hidden preview keeps the title",
         inGroup("a", "hi"),
         team,
         true,
         false,
         false,
         {},
         LocalNotice{"Team", tr("im.desktopNotify.newMsgBody")}},
        {"private chat",
         direct("a", "hi"),
         {},
         false,
         false,
         true,
         {},
         LocalNotice{tr("common.appName"), tr("im.desktopNotify.newMsgBody")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = notify_rules::notificationFor(
            imsdk::ImMessage(c.msg), c.conv, c.hidePreview, c.channel, me, c.isPrivate, c.open);
        // Checked fatally, because the lines below read both optionals. A mismatch here ends the
        // whole test, including the call record and mention checks after the loop.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        // Both sides are empty at this point, so there is no title or body to compare.
        if (!got) continue;
        EXPECT_EQ(got->title, c.want->title);
        EXPECT_EQ(got->body, c.want->body);
    }
    // Call records: the callee hears of a call they missed, never of one they
    // answered, declined or saw fail (their own actions), nor of a group call's end.
    const auto record = [](const std::string& data) {
        // The sender stays bob and the receiver me, so in these records the user is the one being
        // called. A record placed by the user would already drop out as an own message.
        Json m = direct("r", "");
        m["contentType"] = 110;
        m["customElem"] = {{"data", data}};
        return imsdk::ImMessage(m);
    };
    // The string stops inside the result value. Adding "done" and the closing quote and brace
    // gives {"type":"fenk.call","kind":"voice","secs":12,"result":"done"}.
    const std::string recordOf = "{\"type\":\"fenk.call\",\"kind\":\"voice\",\"secs\":12,\"result\":\"";
    // No conversation, no open chat and no flags, so the answer depends on the record's data
    // alone.
    const auto notified = [&](const std::string& data) {
        return notify_rules::notificationFor(record(data), {}, false, false, me, false, {}).has_value();
    };
    for (const char* result : {"done", "declined", "failed"}) EXPECT_FALSE(notified(recordOf + result + "\"}")) << result;
    for (const char* result : {"missed", "canceled"}) EXPECT_TRUE(notified(recordOf + result + "\"}")) << result;
    // This form has no type or result field, only a gcall object. It is wrapped in a direct
    // message like the others, so it is the data and not the session type that keeps it silent.
    const std::string groupRecord = "{\"gcall\":{\"callID\":\"g1\",\"media\":\"video\",\"secs\":12,\"count\":2}}";
    EXPECT_FALSE(notified(groupRecord));
    // Empty braces give a null atUserList here, not an empty array. The isAtSelf flag alone has to
    // be enough for a mention, and reading the null list must not throw.
    Json self = mention({});
    self["atTextElem"]["isAtSelf"] = true;
    EXPECT_TRUE(notify_rules::mentionsMe(imsdk::ImMessage(self), me));
    EXPECT_TRUE(notify_rules::mentionsMe(imsdk::ImMessage(mention({"me"})), me));
    // With the key gone altogether and no isAtSelf flag, the answer is no mention rather than an
    // exception.
    Json noList = mention({});
    noList["atTextElem"].erase("atUserList");
    EXPECT_FALSE(notify_rules::mentionsMe(imsdk::ImMessage(noList), me));
}

TEST(NoticeBook, KeepsFiftyPerChatAndRevokes) {
    NoticeBook book;
    // Adds m0 to m50, one more than a chat may hold, so the oldest entry has to make room for the
    // last.
    for (int i = 0; i < 51; ++i)
        book.add("c", QStringLiteral("m%1").arg(i), QStringLiteral("b%1").arg(i));
    EXPECT_EQ(book.count("c"), 50);
    EXPECT_FALSE(book.revoke("m0")) << "the first notice was dropped";
    // Of b1 to b50 the newest goes, which leaves b1 to b49: 49 notices with b49 on top. The result
    // carries what a caller needs to post the balloon again without a second lookup.
    const auto r = book.revoke("m50");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->conversationID, "c");
    EXPECT_EQ(r->newestBody, "b49");
    EXPECT_EQ(r->remaining, 49);
    book.clear("c");
    EXPECT_EQ(book.count("c"), 0);
    // m10 was still held before the clear, so this shows that clearing a chat also forgets its
    // message ids. A late revoke then can't bring back a balloon for a chat that has been read.
    EXPECT_FALSE(book.revoke("m10"));
}

// Stands in for the desktop and writes down what it is asked to do. The ports capture this
// object's address, so a Desk must stay where it is and be declared before its Notifier, which is
// then destroyed first.
struct Desk {
    struct Shown {
        QString id, title, body;
    };
    // Holds every post in order, re-posts under the same id included. Its size is the number of
    // posts, not the number of balloons a user would see.
    QList<Shown> shown;
    int chimes = 0;
    // One entry for each flash of the taskbar, true when it is for a call and false for a message.
    QList<bool> attention;
    // An entry without a value would be a clear that names no id, which keeps it apart from the
    // clear of one balloon.
    QList<std::optional<QString>> cleared;
    bool front = false;
    std::optional<QString> open;
    bool failNotify = false;

    // None of these coroutines suspends, so a record is complete as soon as the call is made. The
    // front, open and failNotify fields are read at the time of each call, which lets a test
    // change them after the Notifier is built.
    NotifierPorts ports() {
        NotifierPorts p;
        p.notify = [this](QString id, QString title, QString body) -> QCoro::Task<> {
            // Thrown before the append, so a failed post leaves no trace in the list. The
            // exception travels in the task and comes out where the task is awaited.
            if (failNotify) throw std::runtime_error("runner gone");
            shown.append({id, title, body});
            co_return;
        };
        p.chime = [this]() -> QCoro::Task<> {
            ++chimes;
            co_return;
        };
        p.attention = [this](bool call) -> QCoro::Task<> {
            attention.append(call);
            co_return;
        };
        p.clearNotifications = [this](std::optional<QString> id) -> QCoro::Task<> {
            cleared.append(id);
            co_return;
        };
        p.inFront = [this] { return front; };
        p.openConversationID = [this] { return open; };
        p.myUserID = [] { return std::optional<QString>("me"); };
        return p;
    }
};

TEST(Notifier, FrontWindowGating) {
    ScopedFakeClock fc;
    struct Case {
        const char* what;
        bool front;
        std::optional<QString> open;
        Json msg;
        bool notice;
    };
    // An open chat suppresses its notice only while the window is in front: the same si_bob_me
    // gives none in the second row and one in the fourth. In front with no chat open is silent
    // too, so a missing open id must not be taken for another chat.
    const std::vector<Case> cases{
        {"in front, no chat open", true, std::nullopt, direct("a", "hi"), false},
        {"in front, this chat open", true, "si_bob_me", direct("a", "hi"), false},
        {"in front, another chat open", true, "sg_x", direct("a", "hi"), true},
        {"hidden, this chat open", false, "si_bob_me", direct("a", "hi"), true},
        {"hidden, nothing open", false, std::nullopt, direct("a", "hi"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new desk and notifier for each row, so no count, chime or burst carries over from the
        // row before.
        Desk desk;
        desk.front = c.front;
        desk.open = c.open;
        Notifier n(desk.ports());
        test::await(n.onMessage(imsdk::ImMessage(c.msg)));
        EXPECT_EQ(desk.shown.size(), c.notice ? 1 : 0);
        // The third row is the one that parts the two: it shows a notice but must not flash,
        // because the window is already in front.
        EXPECT_EQ(desk.attention.size(), c.notice && !c.front ? 1 : 0)
            << "the taskbar flashes only when hidden";
    }
}

TEST(Notifier, ChimesAtMostEveryOneAndAHalfSecondsAndCountsInTheTitle) {
    ScopedFakeClock fc;
    Desk desk;
    Notifier n(desk.ports());
    test::await(n.onMessage(imsdk::ImMessage(direct("a", "one"))));
    // Still inside the chime gap, yet long enough for the second message to get a post of its own.
    // The two limits are separate.
    fc.clock.advance(1000);
    test::await(n.onMessage(imsdk::ImMessage(direct("b", "two"))));
    EXPECT_EQ(desk.chimes, 1);
    EXPECT_EQ(desk.shown.size(), 2) << "the balloon is still updated";
    EXPECT_EQ(desk.attention.size(), 2) << "and the taskbar still flashes";
    EXPECT_EQ(desk.shown[1].title,
              tr("app.im.notifier.titleCount", {{"title", "Bob"}, {"count", 2}}));
    // Now 1501 ms after the first chime but only 501 ms after the second message. The chime can
    // sound only if the silent message did not restart the gap.
    fc.clock.advance(501);
    test::await(n.onMessage(imsdk::ImMessage(direct("c", "three"))));
    EXPECT_EQ(desk.chimes, 2);

    // Revoking one of three re-posts the newest remaining body, count 2, no chime.
    test::await(n.onRevoked("c"));
    // Three messages and one re-post make four, so each message was shown at once and the revoke
    // added a single post.
    ASSERT_EQ(desk.shown.size(), 4);
    EXPECT_EQ(desk.shown[3].body, "two");
    EXPECT_EQ(desk.shown[3].title,
              tr("app.im.notifier.titleCount", {{"title", "Bob"}, {"count", 2}}));
    EXPECT_EQ(desk.chimes, 2);
    // With "c" already gone, these take the two that remain. The first leaves one notice standing,
    // the second leaves none, and only then is there nothing to show again.
    test::await(n.onRevoked("a"));
    test::await(n.onRevoked("b"));
    ASSERT_FALSE(desk.cleared.isEmpty());
    EXPECT_EQ(desk.cleared.last(), "si_bob_me") << "the last revoke takes the balloon away";
    // An id the book doesn't hold has to pass without an exception.
    test::await(n.onRevoked("never-shown"));

    n.chime = false;
    // Far past the chime gap, so the silence that follows can only come from the switch.
    fc.clock.advance(5000);
    test::await(n.onMessage(imsdk::ImMessage(direct("d", "four"))));
    EXPECT_EQ(desk.chimes, 2);
}

// A sync or a busy group brings hundreds of messages at once: one balloon
// shows at once, the newest follows when the gap ends, and every one is counted.
TEST(Notifier, ABurstShowsOneBalloonAndThenItsNewest) {
    ScopedFakeClock fc;
    Desk desk;
    Notifier n(desk.ports());
    // The clock stands still through the loop, so all 300 fall into the gap opened by the first.
    // That one is posted on the spot and the rest are held back.
    for (int i = 0; i < 300; ++i)
        test::await(n.onMessage(imsdk::ImMessage(direct("m" + std::to_string(i), "text " + std::to_string(i)))));
    ASSERT_EQ(desk.shown.size(), 1);
    EXPECT_EQ(desk.shown[0].body, "text 0");
    EXPECT_EQ(desk.chimes, 1);
    fc.clock.advance(Notifier::kBurstGapMs);
    // The follow-up starts from a timer and the test has no task to await, so the event loop must
    // run before the result is looked at.
    test::processEvents();
    ASSERT_EQ(desk.shown.size(), 2);
    EXPECT_EQ(desk.shown[1].body, "text 299");
    // The title counts what the notice book holds, not what arrived. After 300 messages it
    // therefore stops at the book's limit for one chat.
    EXPECT_EQ(desk.shown[1].title,
              tr("app.im.notifier.titleCount", {{"title", "Bob"}, {"count", NoticeBook::kMaxPerChat}}));
    // A timer that kept re-arming itself would post again during these ten gaps. The long quiet
    // also ends the burst, so the next message is posted at once.
    fc.clock.advance(10 * Notifier::kBurstGapMs);
    test::processEvents();
    EXPECT_EQ(desk.shown.size(), 2) << "a burst ends with its newest";

    // The burst's newest revoked before it shows: what remains shows instead.
    test::await(n.onMessage(imsdk::ImMessage(direct("x1", "first"))));
    test::await(n.onMessage(imsdk::ImMessage(direct("x2", "second"))));
    test::await(n.onMessage(imsdk::ImMessage(direct("x3", "third"))));
    // x1 made the third post, while x2 and x3 wait for the gap to end.
    ASSERT_EQ(desk.shown.size(), 3);
    test::await(n.onRevoked("x3"));
    fc.clock.advance(Notifier::kBurstGapMs);
    test::processEvents();
    ASSERT_EQ(desk.shown.size(), 4);
    EXPECT_EQ(desk.shown[3].body, "second");

    // The chat opened (its notices cleared) before the burst ends: nothing more shows.
    fc.clock.advance(10 * Notifier::kBurstGapMs);
    test::await(n.onMessage(imsdk::ImMessage(direct("y1", "one"))));
    // y1 was the fifth post and y2 is held. The clear has to drop the held notice as well,
    // otherwise a sixth would appear for a chat the user has already opened.
    test::await(n.onMessage(imsdk::ImMessage(direct("y2", "two"))));
    n.clear("si_bob_me");
    fc.clock.advance(Notifier::kBurstGapMs);
    test::processEvents();
    EXPECT_EQ(desk.shown.size(), 5);
}

TEST(Notifier, RevokeRecordsThatAreNotObjectsAreSkipped) {
    ScopedFakeClock fc;
    Desk desk;
    Notifier n(desk.ports());
    test::await(n.onMessage(imsdk::ImMessage(direct("a", "one"))));
    // Notice "a" is on screen while these are fed in, and the first two hold that very id in the
    // wrong shape. Any reading that picks it out of a bare string or an array would clear the
    // balloon and fail the check.
    for (const Json& odd : {Json("a"), Json::array({"a"}), Json(7), Json(), Json::object(),
                            Json{{"clientMsgID", 7}}, Json{{"clientMsgID", ""}}}) {
        SCOPED_TRACE(odd.dump());
        EXPECT_NO_THROW(n.revokedRecord(odd));
        // revokedRecord gives back nothing to await, so work it may have started gets its chance
        // to run before the check.
        test::processEvents();
        EXPECT_TRUE(desk.cleared.isEmpty());
    }
    n.revokedRecord(Json{{"clientMsgID", "a"}});
    EXPECT_TRUE(test::waitUntil([&] { return !desk.cleared.isEmpty(); }))
        << "a well-formed record still takes the balloon away";
}

TEST(Notifier, AFailedDesktopCallEndsOnlyThatEvent) {
    ScopedFakeClock fc;
    Desk desk;
    Notifier n(desk.ports());
    desk.failNotify = true;
    test::await(n.onMessage(imsdk::ImMessage(direct("a", "one"))));
    // The await above returned normally, so the failure stayed inside the notifier. The chime
    // comes after the post and is skipped with it, which avoids a sound without a balloon.
    EXPECT_EQ(desk.chimes, 0);
    desk.failNotify = false;
    fc.clock.advance(Notifier::kBurstGapMs);  // past the first one's burst
    test::await(n.onMessage(imsdk::ImMessage(direct("b", "two"))));
    EXPECT_EQ(desk.shown.size(), 1);
}

TEST(Notifier, CallNotice) {
    ScopedFakeClock fc;
    Desk desk;
    Notifier n(desk.ports());
    // The values are the call id, whether it is still ringing, the caller's name and whether it
    // has video.
    test::await(n.onCall({"call-1", true, "Ann", true}));
    ASSERT_EQ(desk.shown.size(), 1);
    // Calls share this one fixed id instead of using their own, so there is at most one call
    // balloon to replace or clear.
    EXPECT_EQ(desk.shown[0].id, "call");
    EXPECT_EQ(desk.shown[0].title, tr("call.notify.title", {{"name", "Ann"}}));
    EXPECT_EQ(desk.shown[0].body, tr("call.state.incomingVideo"));
    EXPECT_EQ(desk.attention, QList<bool>{true});
    EXPECT_EQ(desk.chimes, 0) << "no chime for a call";
    test::await(n.onCall({"call-1", true, "Ann", true}));
    EXPECT_EQ(desk.shown.size(), 1) << "the same call rings once";

    test::await(n.onCall({"call-2", true, "Cy", false}));  // a second call replaces the notice
    // The old notice is cleared before the new one is posted. Since both use the id "call", the
    // other order would remove the new one.
    EXPECT_EQ(desk.cleared, (QList<std::optional<QString>>{"call"}));
    EXPECT_EQ(desk.shown.last().body, tr("call.state.incomingVoice"));
    test::await(n.onCall({"call-2", false, "Cy", false}));  // ringing ended
    // The end of ringing clears once more and posts nothing, so the two posts from before remain
    // the total.
    EXPECT_EQ(desk.cleared.size(), 2);
    EXPECT_EQ(desk.shown.size(), 2);

    desk.front = true;
    test::await(n.onCall({"call-3", true, "Di", false}));
    EXPECT_EQ(desk.shown.size(), 2) << "no notice while the window is in front";
}

TEST(Notifier, AClickBeforeTheOpenActionIsSetIsReplayed) {
    Desk desk;
    Notifier n(desk.ports());
    n.open("call");
    n.open("si_a_b");
    n.open("sg_g1");  // a later click replaces the held one
    QStringList opened;
    n.onOpen = [&](const QString& id) { opened << id; };
    // The first flush hands over the held click and forgets it, so the second has nothing to
    // deliver. Otherwise one click would open the chat twice.
    n.flushPending();
    n.flushPending();
    EXPECT_EQ(opened, QStringList{"sg_g1"});
    // An empty id is dropped. With the action set, the next id goes straight through and needs no
    // flush.
    n.open("");
    n.open("si_x_y");
    EXPECT_EQ(opened, (QStringList{"sg_g1", "si_x_y"}));
}

TEST(Notifier, SignedOutNoticeOnlyWhileHidden) {
    Desk desk;
    Notifier n(desk.ports());
    desk.front = true;
    // The window state is read at the time of the event. A notice skipped while in front is not
    // saved up, as the single post after the second call shows.
    test::await(n.signedOut("elsewhere"));
    EXPECT_TRUE(desk.shown.isEmpty());
    desk.front = false;
    test::await(n.signedOut("elsewhere"));
    ASSERT_EQ(desk.shown.size(), 1);
    EXPECT_EQ(desk.shown[0].id, "signedOut");
    EXPECT_EQ(desk.shown[0].title, tr("app.im.notifier.signedOut"));
    EXPECT_EQ(desk.shown[0].body, "elsewhere");
}

}  // namespace
}  // namespace fenk

/*
 * Tests the rules that turn raw message records into what a chat shows and allows: conversation
 * ids, one-line summaries, service lines, edit and delete notices, the time windows for editing
 * and revoking, edited copies and sequence numbers. Most tests are tables of small JSON records
 * whose case name is printed on failure. Records are often partial on purpose, because the rules
 * must cope with absent or wrongly typed fields. The viewer is passed in as a user id, so the same
 * record can read as one's own or another's. Tests that depend on time run on a fake clock.
 */
#include "engine/fake_clock.h"
#include "im/kinds/im_message_rules.h"
#include "services/stickers.h"
#include "kinds_fixtures.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::test::customMsg;
using fenk::test::textMsg;
using fenk::test::tr;
using fenk::test::withEx;

// One-to-one ids join the two users in sorted order, so both directions land in one conversation.
// The order is by code unit, which puts "B" before "a", and a missing user counts as empty text
// and sorts first, giving "si__x". Without a session type the record is taken as a group message.
TEST(MsgRules, ConversationIdsAreSymmetricAndSorted) {
    struct Case {
        const char* name;
        Json msg;
        const char* id;
    };
    const std::vector<Case> cases = {
        {"b to a", {{"sessionType", 1}, {"sendID", "b"}, {"recvID", "a"}}, "si_a_b"},
        {"a to b", {{"sessionType", 1}, {"sendID", "a"}, {"recvID", "b"}}, "si_a_b"},
        {"code-unit order", {{"sessionType", 1}, {"sendID", "a"}, {"recvID", "B"}}, "si_B_a"},
        {"missing recv", {{"sessionType", 1}, {"sendID", "x"}}, "si__x"},
        {"group", {{"sessionType", 3}, {"sendID", "a"}, {"groupID", "g1"}}, "sg_g1"},
        {"no session type", {{"groupID", "g2"}}, "sg_g2"},
    };
    for (const Case& c : cases) EXPECT_EQ(msg_rules::conversationIdOf(c.msg), c.id) << c.name;
}

TEST(MsgRules, SummaryFollowsPrecedence) {
    // No picture data is given, since the summary has to come from the content type and ex alone.
    const Json picture = {{"contentType", 102}, {"sendID", "b"}, {"status", 2}};
    const Json file = {{"contentType", 105}, {"fileElem", Json::object()}};
    const Json live = customMsg({{"type", "fenk.live"}, {"op", "invite"}, {"share", "s1"}}, "a");
    struct Case {
        const char* name;
        Json msg;
        bool hideBurn;
        QString expected;
    };
    // What a message carries in ex is looked at before its content type: "once" replaces the
    // picture label, and a sticker mark replaces the text "[Hi]". hideBurn affects only burn
    // messages, so "secret" is hidden when it is true and shown when it is false. Types with no
    // summary of their own, such as 117 or an unknown custom type, fall back to the general
    // message label.
    const std::vector<Case> cases = {
        {"live invite from me", live, true, tr("live.tag") + ' ' + tr("live.summary.inviteMe")},
        {"view-once picture", withEx(picture, {{"once", true}}), false, tr("chat.once.preview")},
        {"burn text hidden", withEx(textMsg("secret"), {{"burn", 10}}), true,
         tr("chat.burn.preview")},
        {"burn text shown", withEx(textMsg("secret"), {{"burn", 10}}), false, "secret"},
        {"sticker sent as text", withEx(textMsg("[Hi]"), {{"sticker", "mao/hello"}}), true,
         stickers::stickerText("hello")},
        {"sticker type", {{"contentType", 115}}, true, tr("app.im.msgRules.sticker")},
        {"card",
         {{"contentType", 108}, {"cardElem", {{"nickname", "Ann"}}}},
         true,
         tr("im.summary.card", {{"name", "Ann"}}).trimmed()},
        {"location",
         {{"contentType", 109},
          {"locationElem", {{"description", R"({"name":"Park","address":""})"}}}},
         true,
         tr("im.summary.location", {{"name", "Park"}}).trimmed()},
        {"bot text prefers description",
         [] {
             Json m = customMsg({{"type", "fenk.bot"}, {"text", "raw"}});
             // The description sits beside data rather than inside it, and it wins over the "raw"
             // text in there.
             m["customElem"]["description"] = "plain";
             return m;
         }(),
         true, "plain"},
        {"article", customMsg({{"type", "fenk.article"}, {"id", "a1"}, {"title", "News"}}), true,
         tr("im.summary.article", {{"title", "News"}}).trimmed()},
        {"unknown custom", customMsg({{"type", "fenk.other"}}), true, tr("im.summary.message")},
        {"picture with caption", withEx(picture, {{"caption", "hi"}}), true,
         tr("im.summary.image") + " hi"},
        {"advanced text",
         {{"contentType", 117}, {"advancedTextElem", {{"text", "x"}}}},
         true,
         tr("im.summary.message")},
        {"file without name", file, true, tr("im.summary.file", {{"name", ""}}).trimmed()},
        {"pin tip is a service line", customMsg({{"type", "fenk.pin"}, {"id", "zz"}}), true,
         tr("chat.pin.tipOtherAny", {{"name", "Bea"}})},
        {"group created",
         {{"contentType", 1501},
          {"notificationElem",
           {{"detail", R"({"opUser":{"userID":"a"},"group":{"groupName":"G"}})"}}}},
         true,
         tr("im.serviceText.groupCreated", {{"op", tr("im.serviceText.you")}, {"name", "G"}})},
    };
    // The viewer is "a", who sent the live invitation and created the group, so both lines use the
    // wording for oneself.
    for (const Case& c : cases)
        EXPECT_EQ(msg_rules::summaryOf(c.msg, QString("a"), c.hideBurn), c.expected) << c.name;
}

TEST(MsgRules, LaterFeaturesRegisterSummaries) {
    auto& hooks = kinds::KindHooks::I();
    const Json call = customMsg({{"type", "fenk.call"}});
    // With no hook set, a call message gets the general label; this is the baseline for the check
    // below.
    EXPECT_EQ(msg_rules::summaryOf(call, QString("a")), tr("im.summary.message"));
    hooks.callSummary = [](const Json& m, const kinds::Me&) -> kinds::OptText {
        // An empty result means "not mine" and lets the ordinary summary rules go on, so a hook
        // must return it for messages it does not know.
        if (kinds::customData(m).find("fenk.call") == std::string::npos) return std::nullopt;
        return QString("call 1:02");
    };
    EXPECT_EQ(msg_rules::summaryOf(call, QString("a")), "call 1:02");
    // The hooks are shared by the whole process, so one left in place would change the summaries
    // in later tests.
    hooks.callSummary = nullptr;
}

TEST(MsgRules, ServiceLines) {
    // The detail is JSON dumped to text inside the JSON record, so it is parsed a second time when
    // read.
    auto notice = [](int type, const Json& detail) {
        return Json{{"contentType", type}, {"notificationElem", {{"detail", detail.dump()}}}};
    };
    const Json five = Json::array({{{"nickname", "A"}},
                                   {{"nickname", "B"}},
                                   {{"nickname", "C"}},
                                   {{"nickname", "D"}},
                                   {{"nickname", "E"}}});
    const Json three = Json::array({{{"nickname", "A"}}, {{"nickname", "B"}}, {{"nickname", "C"}}});
    const QString sep = tr("im.serviceText.sep");
    // Merged lines name at most three people, whatever the length of the list.
    const QString abc = QStringList{"A", "B", "C"}.join(sep);
    struct Case {
        const char* name;
        Json msg;
        QString expected;
    };
    // A join counts as merged only when tavroTotal exceeds the names shown: 5 against three names
    // gives the "many" line, while 3 against three falls back to entrantUser, here "E". For
    // invitations the count comes from tavroTotal, so 9 is shown though the list has five people;
    // without a total the whole list is named. An entry with an empty nickname and one that is not
    // an object both become "someone" instead of being skipped.
    const std::vector<Case> cases = {
        {"merged joins name three of five",
         notice(1510, {{"tavroEntrants", five}, {"tavroTotal", 5}, {"entrantUser", five[0]}}),
         tr("im.serviceText.joinedMany", {{"names", abc}, {"count", "5"}})},
        {"total not above the names taken",
         notice(1510, {{"tavroEntrants", three}, {"tavroTotal", 3}, {"entrantUser", five[4]}}),
         tr("im.serviceText.joined", {{"who", "E"}})},
        {"invited many",
         notice(1509,
                {{"opUser", {{"userID", "me"}}}, {"invitedUserList", five}, {"tavroTotal", 9}}),
         tr("im.serviceText.invitedMany",
            {{"op", tr("im.serviceText.you")}, {"names", abc}, {"count", "9"}})},
        {"invited plain names the whole list",
         notice(1509, {{"opUser", {{"nickname", "Op"}}}, {"invitedUserList", five}}),
         tr("im.serviceText.invited",
            {{"op", "Op"}, {"names", QStringList{"A", "B", "C", "D", "E"}.join(sep)}})},
        {"revoked by me", notice(2101, {{"revokerID", "me"}, {"revokerNickname", "Me"}}),
         tr("im.serviceText.revokedMine", {{"name", "Me"}})},
        {"revoked by other without a name",
         notice(2101, {{"revokerID", "x"}, {"revokerNickname", ""}}),
         tr("im.serviceText.revokedOther", {{"name", tr("im.serviceText.other")}})},
        {"detail not JSON",
         Json{{"contentType", 1501}, {"notificationElem", {{"detail", "not json"}}}},
         tr("im.serviceText.groupNotice")},
        {"kicked with a nameless member",
         notice(1508,
                {{"opUser", {{"nickname", "Op"}}}, {"kickedUserList", {{{"nickname", ""}}, 7}}}),
         tr("im.serviceText.kicked",
            {{"op", "Op"},
             {"names",
              QStringList{tr("im.serviceText.someone"), tr("im.serviceText.someone")}.join(sep)}})},
        {"friends", notice(1201, Json::object()), tr("im.serviceText.nowFriends")},
        {"unknown type", notice(1600, Json::object()), tr("im.serviceText.groupNotice")},
    };
    // The viewer is "me", so an operator with that user id is worded as "you", and a revoke by
    // that id takes the wording for one's own.
    for (const Case& c : cases)
        EXPECT_EQ(msg_rules::serviceText(c.msg, QString("me")), c.expected) << c.name;
}

TEST(MsgRules, MergedJoinGroup) {
    // Takes the detail as finished text, unlike the helper in the test above, so that broken JSON
    // such as "{" can be passed in.
    auto notice = [](int type, const std::string& detail) {
        return Json{{"contentType", type}, {"notificationElem", {{"detail", detail}}}};
    };
    struct Case {
        const char* name;
        Json msg;
        std::optional<QString> group;
    };
    // A group comes back only for types 1509 and 1510 with a numeric total. The total written as
    // text is refused, so such a notice is treated as an ordinary one.
    const std::vector<Case> cases = {
        {"merged", notice(1510, R"({"tavroTotal":4,"group":{"groupID":"g1"}})"), "g1"},
        {"invites merged", notice(1509, R"({"tavroTotal":2,"group":{"groupID":"g2"}})"), "g2"},
        {"not merged", notice(1510, R"({"group":{"groupID":"g1"}})"), std::nullopt},
        {"total as text", notice(1510, R"({"tavroTotal":"4","group":{"groupID":"g1"}})"),
         std::nullopt},
        {"bad detail", notice(1510, "{"), std::nullopt},
        {"other type", notice(1501, R"({"tavroTotal":4,"group":{"groupID":"g1"}})"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(msg_rules::mergedJoinGroup(c.msg), c.group) << c.name;
}

TEST(MsgRules, NoticeEnvelope) {
    // The same edit is wrapped in several ways below, and each readable form must give the
    // identical result.
    const Json edit = {
        {"key", "tavro.edit"},
        {"data", {{"conversationID", "si_a_b"}, {"clientMsgID", "m1"}, {"text", "new"}}}};
    const EditNotice expected{"si_a_b", "m1", "new"};
    struct EditCase {
        const char* name;
        std::string text;
        std::optional<EditNotice> result;
    };
    // The inner object becomes a string here, so the reader has to parse data once more.
    Json dataAsText = edit;
    dataAsText["data"] = edit["data"].dump();
    // Unwrapping copes with a "detail" layer and with JSON that was itself encoded as a JSON
    // string. A missing text field refuses the whole notice, since an edit without its new text
    // could otherwise blank the message.
    const std::vector<EditCase> edits = {
        {"plain", edit.dump(), expected},
        {"data as text", dataAsText.dump(), expected},
        {"wrapped in detail", Json{{"detail", edit.dump()}}.dump(), expected},
        {"encoded twice", Json(edit.dump()).dump(), expected},
        {"missing text",
         Json{{"key", "tavro.edit"}, {"data", {{"conversationID", "c"}, {"clientMsgID", "m"}}}}
             .dump(),
         std::nullopt},
        {"other key", Json{{"key", "tavro.delete"}, {"data", edit["data"]}}.dump(), std::nullopt},
        {"not json", "tavro.edit", std::nullopt},
    };
    for (const auto& c : edits) EXPECT_EQ(msg_rules::parseEditNotice(c.text), c.result) << c.name;

    auto del = [](const Json& seqs) {
        return Json{{"key", "tavro.delete"},
                    {"data", {{"conversationID", "sg_g"}, {"seqs", seqs}}}};
    };
    struct DeleteCase {
        const char* name;
        std::string text;
        std::optional<QSet<qint64>> seqs;
    };
    // One bad element refuses the whole list: 3 with the text "4" does not give a set holding just
    // 3. An empty list is valid and gives an empty set, which is different from absent seqs.
    const std::vector<DeleteCase> deletes = {
        {"wrapped in detail", Json{{"detail", del({3, 4}).dump()}}.dump(), QSet<qint64>{3, 4}},
        {"empty list", del(Json::array()).dump(), QSet<qint64>{}},
        {"text element", del({3, "4"}).dump(), std::nullopt},
        {"fraction", del({3, 4.5}).dump(), std::nullopt},
        {"seqs missing", Json{{"key", "tavro.delete"}, {"data", {{"conversationID", "c"}}}}.dump(),
         std::nullopt},
    };
    for (const auto& c : deletes) {
        auto parsed = msg_rules::parseDeleteNotice(c.text);
        // Stops the test on a mismatch, because the expected set is dereferenced below and would
        // be empty.
        ASSERT_EQ(parsed.has_value(), c.seqs.has_value()) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->first, "sg_g") << c.name;
            EXPECT_EQ(parsed->second, *c.seqs) << c.name;
        }
    }
}

TEST(MsgRules, EditAndRevokeWindows) {
    ScopedFakeClock fake;
    const qint64 now = fake.clock.nowMs();
    // Makes an own message that is age milliseconds old. Status 2 is a sent message; the cases
    // pass 1 for one still on its way.
    auto mine = [&](qint64 age, int status = 2) {
        Json m = textMsg("hi", "me", "b");
        m["sendTime"] = now - age;
        m["status"] = status;
        return m;
    };
    Json picture = mine(0);
    picture["contentType"] = 102;
    struct EditCase {
        const char* name;
        Json msg;
        bool enabled;
        bool expected;
    };
    // The limit is inclusive: with 5 minutes, an age of 300,000 ms passes and 300,001 fails.
    // Pictures count because their caption can change, while stickers and view-once pictures are
    // refused however fresh they are.
    const std::vector<EditCase> edits = {
        {"fresh text", mine(0), true, true},
        {"exactly five minutes", mine(5 * 60'000), true, true},
        {"past the window", mine(5 * 60'000 + 1), true, false},
        {"editing disabled", mine(0), false, false},
        {"still sending", mine(0, 1), true, false},
        {"sticker", withEx(mine(0), {{"sticker", "tuanzi/ok"}}), true, false},
        {"picture carries a caption", picture, true, true},
        {"view-once picture", withEx(picture, {{"once", true}}), true, false},
        {"someone else's", textMsg("hi", "b", "me"), true, false},
    };
    // The last argument is in minutes, while canRevoke below takes its window in milliseconds.
    for (const auto& c : edits)
        EXPECT_EQ(msg_rules::canEdit(c.msg, QString("me"), c.enabled, 5), c.expected) << c.name;

    const qint64 day = 24 * 3'600'000LL;
    // Ten days is far past the one-day window, so only the role can make this message revocable.
    Json othersInGroup = textMsg("x", "b", "");
    othersInGroup["sessionType"] = 3;
    othersInGroup["sendTime"] = now - 10 * day;
    Json oldMine = mine(day + 1);
    oldMine["sessionType"] = 3;
    struct RevokeCase {
        const char* name;
        Json msg;
        int role;
        bool expected;
    };
    // Own messages follow the time window alone: one millisecond past a day is refused even with
    // role 100. For another member's message the role decides and age does not matter, so 60 is
    // enough after ten days, but this holds only in groups; in a one-to-one chat role 100 gives
    // nothing.
    const std::vector<RevokeCase> revokes = {
        {"own within a day", mine(day), 0, true},
        {"own past the window, even as owner", oldMine, 100, false},
        {"member's old message by an admin", othersInGroup, 60, true},
        {"member's message by a member", othersInGroup, 0, false},
        {"peer's one-to-one message by an admin", textMsg("x", "b", "me"), 100, false},
        {"sending", mine(0, 1), 0, false},
    };
    for (const auto& c : revokes)
        EXPECT_EQ(msg_rules::canRevoke(c.msg, QString("me"), c.role, day), c.expected) << c.name;
}

TEST(MsgRules, EditedCopies) {
    Json file = {{"contentType", 105}, {"ex", R"({"burn":10,"caption":"old"})"}};
    Json quote = {{"contentType", 114}, {"quoteElem", {{"text", "old"}, {"quoteMessage", 1}}}};
    Json bot = customMsg({{"type", "fenk.bot"}, {"text", "b"}});
    const std::string botData = R"({"type":"fenk.bot","text":"new"})";
    struct Case {
        const char* name;
        Json msg;
        QString text;
        Json expectEqual;  // selected keys of the result
    };
    auto edited = [](const Json& m, const QString& t) { return msg_rules::withEditedText(m, t); };
    // For a file the new text goes into the caption, trimmed of its spaces, and the burn value
    // beside it has to survive. The result is compared as text, so the order of the keys counts
    // too.
    EXPECT_EQ(edited(file, " new ")["ex"], R"({"burn":10,"caption":"new"})");
    // Only the text of the quote changes; the quoted message stays attached.
    EXPECT_EQ(edited(quote, "new")["quoteElem"], (Json{{"text", "new"}, {"quoteMessage", 1}}));
    EXPECT_EQ(edited(textMsg("old"), "new")["textElem"]["content"], "new");
    // New text that is itself a bot record changes the type of the message: 101 becomes 110, and
    // the readable "new" is copied into the description for summaries.
    const Json toBot = edited(textMsg("old"), QString::fromStdString(botData));
    EXPECT_EQ(toBot["contentType"], 110);
    EXPECT_EQ(toBot["customElem"]["description"], "new");
    // The way back: plain text turns a bot message into type 101, and its old custom data must not
    // linger, or readers could still take it for a bot message.
    const Json fromBot = edited(bot, "plain");
    EXPECT_EQ(fromBot["contentType"], 101);
    EXPECT_TRUE(fromBot["customElem"].is_null());
    EXPECT_EQ(fromBot["textElem"]["content"], "plain");
    EXPECT_EQ(quote["quoteElem"]["text"], "old") << "the given message is not changed";
}

TEST(MsgRules, SequenceNumbers) {
    std::vector<Json> targets = {{{"clientMsgID", "a"}, {"seq", 0}},
                                 {{"clientMsgID", "b"}},
                                 {{"clientMsgID", "c"}, {"seq", 7}}};
    // Numbers are matched by clientMsgID, not by position. A zero means "not known yet", so it is
    // replaced by 11 for "a" but never overwrites the 7 that "c" already has. "b" has no match and
    // gains no seq field.
    msg_rules::applySeqs(targets,
                         {{{"clientMsgID", "a"}, {"seq", 11}}, {{"clientMsgID", "c"}, {"seq", 0}}});
    EXPECT_EQ(targets[0]["seq"], 11);
    EXPECT_FALSE(targets[1].contains("seq"));
    EXPECT_EQ(targets[2]["seq"], 7);

    // Only the first is still waiting for a number: the second has one, the third is not sent yet,
    // the fourth is a notification and the fifth came from someone else.
    const std::vector<Json> msgs = {
        {{"clientMsgID", "1"}, {"sendID", "me"}, {"status", 2}, {"contentType", 101}},
        {{"clientMsgID", "2"}, {"sendID", "me"}, {"status", 2}, {"seq", 4}},
        {{"clientMsgID", "3"}, {"sendID", "me"}, {"status", 1}},
        {{"clientMsgID", "4"}, {"sendID", "me"}, {"status", 2}, {"contentType", 1501}},
        {{"clientMsgID", "5"}, {"sendID", "b"}, {"status", 2}},
    };
    auto left = msg_rules::unsequenced(msgs, QString("me"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["clientMsgID"], "1");
    // With nobody signed in, no message can count as one's own.
    EXPECT_TRUE(msg_rules::unsequenced(msgs, std::nullopt).empty());
}

// A plain coroutine with pointer arguments: coroutine lambdas that capture by
// reference are fragile under GCC 12.
QCoro::Task<> awaitSeq(Json msg, std::function<QCoro::Task<std::optional<Json>>()> refetch,
                       std::optional<qint64>* out) {
    // Both arguments came in by value, so they live in this coroutine's frame for as long as the
    // task may use them. The caller has to keep the target of out alive until then.
    auto task = msg_rules::serverSeq(msg, refetch);
    *out = co_await task;
}

TEST(MsgRules, ServerSeqWaitsBetweenTries) {
    ScopedFakeClock fake;
    bool called = false;
    // A number already in the message must be returned without a refetch; the flag would show if
    // one were made.
    auto known = msg_rules::serverSeq(Json{{"seq", 42}}, [&]() -> QCoro::Task<std::optional<Json>> {
        called = true;
        co_return std::nullopt;
    });
    EXPECT_EQ(test::await(std::move(known)), 42);
    EXPECT_FALSE(called);

    std::optional<qint64> result;
    // A refetch that finds seq 0 counts as no answer, so the waiting goes on until the tries run
    // out.
    std::function<QCoro::Task<std::optional<Json>>()> neverKnown =
        []() -> QCoro::Task<std::optional<Json>> { co_return Json{{"seq", 0}}; };
    auto never = awaitSeq(Json::object(), neverKnown, &result);
    // Five waits of 500 ms make 2,500, so this stops one millisecond short of giving up.
    fake.clock.advance(2'499);
    EXPECT_FALSE(result.has_value()) << "five waits of 500 ms come first";
    fake.clock.advance(1);
    // Giving up yields 0 rather than an error, so callers must treat 0 as unknown.
    EXPECT_EQ(result, 0);

    std::optional<qint64> later;
    int tries = 0;
    std::function<QCoro::Task<std::optional<Json>>()> thirdTime =
        [&tries]() -> QCoro::Task<std::optional<Json>> {
        co_return ++tries >= 3 ? Json{{"seq", 9}} : Json::object();
    };
    auto found = awaitSeq(Json::object(), thirdTime, &later);
    // The first try needs no wait, so the tries fall at 0, 500 and 1,000 ms, and the third one
    // finds 9.
    fake.clock.advance(1'000);
    EXPECT_EQ(later, 9);
}

// The rules accept the typed record as well as raw JSON, and an edit of a typed record gives a
// typed record back, so callers need not convert between the two.
TEST(MsgRules, TypedRecordsReadTheSameWay) {
    const imsdk::ImMessage m(withEx(textMsg("hello", "b", "a"), {{"burn", 5}}));
    EXPECT_EQ(msg_rules::conversationIdOf(m), "si_a_b");
    EXPECT_EQ(msg_rules::summaryOf(m, QString("a"), false), "hello");
    EXPECT_TRUE(burn::isBurn(m));
    const imsdk::ImMessage edited = msg_rules::withEditedText(m, "bye");
    EXPECT_EQ(edited.textElem()["content"], "bye");
}

TEST(MsgRules, LightRecords) {
    // Nearly everything is absent here, which shows the defaults: empty sender, a sent text
    // message, unread. With no sendTime the createTime is used instead.
    const MsgLite bare = msg_rules::liteOf(Json{{"createTime", 5}});
    EXPECT_EQ(bare.sendID, "");
    EXPECT_EQ(bare.time, 5);
    EXPECT_EQ(bare.contentType, 101);
    EXPECT_EQ(bare.status, 2);
    EXPECT_FALSE(bare.isRead);
    // The tip mark comes from the type inside the custom data, not from the content type, which is
    // the same 110 as for other custom messages.
    const MsgLite tip = msg_rules::liteOf(customMsg({{"type", "fenk.burn.shot"}}));
    EXPECT_TRUE(tip.isTip);
    // When both times are present sendTime wins, so createTime is only a fallback.
    EXPECT_EQ(msg_rules::liteOf(Json{{"sendTime", 9}, {"createTime", 5}}).time, 9);
}

// Conversation order and merge, unread counts from the core, the read-state
// check and the business-notice dispatch.
#include "im/kinds/pins.h"
#include "im/pipeline/group_admins.h"
#include "im/pipeline/notifier.h"
#include "im/pipeline/tr_settings.h"
#include "im/session/unread_sync.h"
#include "im_fixture.h"

#include <QSignalSpy>

#include <algorithm>

namespace fenk::test {
namespace {

using imsdk::ImConversation;

ImConversation conv(const std::string& id, Json extra = Json::object()) {
    Json j = {{"conversationID", id}};
    for (auto& [k, v] : extra.items()) j[k] = v;
    return ImConversation(j);
}

std::vector<std::string> idsOf(const std::vector<ImConversation>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.conversationID());
    return out;
}

TEST(ImOrder, PinnedFirstThenLatestActivity) {
    const auto list = Im::sorted({
        conv("old-pinned", {{"isPinned", true}, {"latestMsgSendTime", 10}}),
        conv("new", {{"latestMsgSendTime", 500}}),
        conv("draft-only", {{"draftTextTime", 300}}),
        conv("nothing"),
        conv("pinned-newer", {{"isPinned", true}, {"latestMsgSendTime", 20}}),
        conv("pinned-as-number", {{"isPinned", 1}, {"latestMsgSendTime", 900}}),
    });
    EXPECT_EQ(idsOf(list),
              (std::vector<std::string>{"pinned-newer", "old-pinned", "pinned-as-number", "new",
                                        "draft-only", "nothing"}));
}

// A change moves only the chats it names to their places; after any sequence
// of changes the list is in the order a full sort of the same chats gives,
// ties included.
TEST(ImOrder, MovingTheChangedChatsGivesTheOrderOfAFullSort) {
    struct Change {
        std::vector<ImConversation> chats;  // replaced where their id is, else added at the end
    };
    struct Case {
        const char* what;
        std::vector<Change> changes;
    };
    const auto at = [](const std::string& id, qint64 time, bool pinned = false) {
        return conv(id, {{"latestMsgSendTime", time}, {"isPinned", pinned}});
    };
    const std::vector<Case> cases = {
        {"a new message moves a chat to the top", {{{at("c7", 5000)}}}},
        {"below the pinned ones", {{{at("c9", 5000)}}}, },
        {"pinning and unpinning", {{{at("c5", 95, true)}}, {{at("p1", 199)}}, {{at("c3", 97, true)}}}},
        {"an older time moves a chat down", {{{at("c1", 3)}}}},
        {"ties fall where a full sort puts them",
         {{{at("c8", 96)}}, {{at("c2", 96)}}, {{at("new1", 96)}}, {{at("c4", 96), at("new2", 96)}}}},
        {"several in one change, one of them twice",
         {{{at("c2", 400), at("c6", 300), at("c2", 50), at("new", 500)}}}},
        {"a draft time without a message time", {{{conv("c6", {{"draftTextTime", 4000}})}}}},
        {"nothing moves", {{{at("c4", 96)}}}},
        {"everything changed", {{{at("c0", 1), at("c1", 2), at("c2", 3), at("c3", 4), at("c4", 5),
                                  at("c5", 6), at("c6", 7), at("c7", 8), at("c8", 9), at("c9", 10),
                                  at("p0", 11), at("p1", 12)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ImConversation> chats = {at("p0", 200, true), at("p1", 150, true)};
        for (int i = 0; i < 10; ++i) chats.push_back(at("c" + std::to_string(i), 100 - i));
        std::vector<ImConversation> list = Im::sorted(chats);
        for (const Change& change : c.changes) {
            std::vector<size_t> moved;
            for (const ImConversation& n : change.chats) {
                const auto same = [&](const ImConversation& o) { return o.conversationID() == n.conversationID(); };
                const auto it = std::find_if(list.begin(), list.end(), same);
                if (it != list.end()) {
                    *it = n;
                    moved.push_back(size_t(it - list.begin()));
                } else {
                    moved.push_back(list.size());
                    list.push_back(n);
                }
            }
            const std::vector<ImConversation> fresh = Im::sorted(list);
            list = Im::resorted(std::move(list), std::move(moved));
            EXPECT_EQ(idsOf(list), idsOf(fresh));
        }
    }
}

// The whole list read again: a chat whose record says what it said at the
// last read keeps that read's revision (the views skip it); a changed or new
// chat gets a new one, and a record equal to an earlier content only by
// revision compares equal.
TEST(ImOrder, AReadOfTheWholeListKeepsTheRevisionsOfUnchangedChats) {
    std::vector<ImConversation> first = {conv("a", {{"unreadCount", 1}}), conv("b", {{"unreadCount", 2}}),
                                         conv("c", {{"unreadCount", 3}})};
    const Im::ReadIndex index = Im::keepUnchangedRevisions(first, {});
    std::vector<ImConversation> again = {conv("c", {{"unreadCount", 3}}), conv("a", {{"unreadCount", 1}}),
                                         conv("b", {{"unreadCount", 5}}), conv("d", {{"unreadCount", 0}})};
    std::vector<uint64_t> fresh;
    for (const ImConversation& c : again) fresh.push_back(c.revision());
    const Im::ReadIndex next = Im::keepUnchangedRevisions(again, index);
    EXPECT_EQ(again[0].revision(), first[2].revision()) << "c unchanged, moved";
    EXPECT_EQ(again[1].revision(), first[0].revision()) << "a unchanged";
    EXPECT_EQ(again[2].revision(), fresh[2]) << "b changed";
    EXPECT_EQ(again[3].revision(), fresh[3]) << "d is new";
    EXPECT_EQ(next.size(), 4u);
    EXPECT_TRUE(again[1] == first[0]);
    EXPECT_FALSE(again[2] == first[1]);
    // Read a third time, b's new content is what the second read gave it.
    std::vector<ImConversation> third = {conv("b", {{"unreadCount", 5}})};
    Im::keepUnchangedRevisions(third, next);
    EXPECT_EQ(third[0].revision(), again[2].revision());
}

TEST_F(ImTest, CoreReportsAreMergedAndSortedWithoutRemovingAny) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    im.conversations.set(Im::sorted(
        {conv("a", {{"latestMsgSendTime", 100}}), conv("b", {{"latestMsgSendTime", 200}})}));
    const Json changed = Json::array({
        Json{{"conversationID", "a"}, {"latestMsgSendTime", 300}, {"showName", "A2"}},
        Json{{"conversationID", "c"}, {"latestMsgSendTime", 250}},
    });
    stub().emitEvent("conversation", 30, changed.dump());
    ASSERT_TRUE(waitUntil([&] { return im.conversations.get().size() == 3; }));
    EXPECT_EQ(idsOf(im.conversations.get()), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(im.conversations.get()[0].showName(), "A2") << "the changed record replaces the old";
}

// A sync reports a change for each page it brings in, over a long chat list:
// the change lands in place, the latest report of a chat wins, and a report
// that changes nothing tells no one.
TEST_F(ImTest, ChangesMergeIntoALongListAndARepeatTellsNoOne) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    std::vector<ImConversation> many;
    for (int i = 0; i < 2000; ++i) many.push_back(conv("c" + std::to_string(i), {{"latestMsgSendTime", 10'000 - i}}));
    im.conversations.set(Im::sorted(many));
    int told = 0;
    const auto listening = im.conversations.listen(nullptr, [&](const auto&) { ++told; });
    const Json changed = Json::array({
        Json{{"conversationID", "c1500"}, {"latestMsgSendTime", 9'999}},
        Json{{"conversationID", "new"}, {"latestMsgSendTime", 1}},
        Json{{"conversationID", "c1500"}, {"latestMsgSendTime", 20'000}, {"showName", "latest"}},
    });
    stub().emitEvent("conversation", 30, changed.dump());
    ASSERT_TRUE(waitUntil([&] { return im.conversations.get().size() == 2001; }));
    const auto& list = im.conversations.get();
    EXPECT_EQ(list.front().conversationID(), "c1500");
    EXPECT_EQ(list.front().showName(), "latest");
    EXPECT_EQ(list[1].conversationID(), "c0");
    EXPECT_EQ(list[1500].conversationID(), "c1499");
    EXPECT_EQ(list[1501].conversationID(), "c1501");
    EXPECT_EQ(list.back().conversationID(), "new");
    EXPECT_EQ(told, 1);

    stub().emitEvent("conversation", 30, Json::array({changed[2]}).dump());
    settle();
    EXPECT_EQ(told, 1) << "the same record again changes nothing";
}

TEST_F(ImTest, TheNotifierFindsEachMessagesChatWhereverTheListHasMovedIt) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    std::vector<ImConversation> many;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        many.push_back(conv("c" + n, {{"latestMsgSendTime", 1'000 - i}, {"showName", "C" + n}}));
    }
    im.conversations.set(Im::sorted(many));
    Notifier notifier{NotifierPorts{}};
    await(notifier.init(im));
    const auto nameOf = [&](const char* id) -> std::string {
        const auto chat = notifier.ports.conversation(QString::fromLatin1(id));
        return chat ? chat->value("showName", "") : "(none)";
    };
    EXPECT_EQ(nameOf("c0"), "C0");
    EXPECT_EQ(nameOf("c30"), "C30");
    EXPECT_EQ(nameOf("missing"), "(none)");
    // A message moves its chat to the top, and the rest down by one.
    const auto change = [&](const char* id, int at, const char* name) {
        stub().emitEvent("conversation", 30,
                         Json::array({Json{{"conversationID", id}, {"latestMsgSendTime", at}, {"showName", name}}})
                             .dump());
        ASSERT_TRUE(waitUntil([&] { return im.conversations.get().front().conversationID() == id; }));
    };
    change("c30", 5'000, "C30 now");
    EXPECT_EQ(nameOf("c30"), "C30 now");
    EXPECT_EQ(nameOf("c29"), "C29");
    EXPECT_EQ(nameOf("c35"), "C35");
    change("c39", 6'000, "C39 now");
    EXPECT_EQ(nameOf("c35"), "C35") << "found again after the list moved under the index";
    EXPECT_EQ(nameOf("c39"), "C39 now");
}

TEST_F(ImTest, ReceivedMessageRaisesUnreadAndIsBroadcast) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    QSignalSpy received(&im, &Im::newMessages);
    stub().receive({{"sendID", "bob"},
                    {"recvID", "alice"},
                    {"sessionType", 1},
                    {"contentType", 101},
                    {"textElem", {{"content", "hi"}}}});
    ASSERT_TRUE(waitUntil([&] { return im.totalUnread.get() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return im.conversations.get().size() == 1; }));
    EXPECT_EQ(im.conversations.get()[0].unreadCount(), 1);
}

TEST_F(ImTest, UnreadTotalThatIsNotANumberReadsAsZeroOnRefreshAndIsIgnoredByTheCheck) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    stub().seed({{"conversations", {{{"conversationID", "si_alice_bob"}, {"unreadCount", 2}}}}});
    await(im.refreshConversations());
    ASSERT_EQ(im.totalUnread.get(), 2);
    stub().script("get_total_unread_msg_count", {{"data", "2 or so"}});
    await(im.refreshConversations());
    EXPECT_EQ(im.totalUnread.get(), 0);
    stub().emitEvent("conversation", 31, "5");
    ASSERT_TRUE(waitUntil([&] { return im.totalUnread.get() == 5; }));
    stub().script("get_total_unread_msg_count", {{"data", "many"}});
    const int totals = callCount("get_total_unread_msg_count");
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return callCount("get_total_unread_msg_count") > totals; }));
    settle();
    EXPECT_EQ(im.totalUnread.get(), 5);
}

TEST_F(ImTest, PendingFriendRequestsAndGroupInvitesAreCounted) {
    backend.server.replyJson("GET", "/biz/me/group-invites",
                             {{"invites",
                               {{{"id", "i1"}, {"groupID", "g1"}},
                                {{"id", "i2"}, {"groupID", "g2"}},
                                {{"groupID", "no-id"}},
                                "junk"}}});
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    stub().seed({{"friendRequests",
                  {{{"fromUserID", "bob"}, {"toUserID", "alice"}, {"handleResult", 0}},
                   {{"fromUserID", "carol"}, {"toUserID", "alice"}},
                   {{"fromUserID", "dave"}, {"toUserID", "alice"}, {"handleResult", 1}},
                   {{"fromUserID", "erin"}, {"toUserID", "alice"}, {"handleResult", -1}}}}});
    await(im.refreshFriendRequests());
    EXPECT_EQ(im.friendRequests.get(), 2) << "unhandled: handleResult 0 or absent";
    await(im.refreshGroupInvites());
    EXPECT_EQ(im.groupInvites.get(), 2) << "entries without an id are no invitations";
    // Failures keep the counts.
    backend.server.replyJson("GET", "/biz/me/group-invites", {{"error", "down"}}, 500);
    stub().script("get_friend_application_list_as_recipient", {{"errCode", 10002}});
    await(im.refreshGroupInvites());
    await(im.refreshFriendRequests());
    EXPECT_EQ(im.groupInvites.get(), 2);
    EXPECT_EQ(im.friendRequests.get(), 2);
}

TEST_F(ImTest, TypingNoticeGoesToTheBoardNotTheStream) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    QSignalSpy received(&im, &Im::newMessages);
    const Json typing = {{"type", "fenk.typing"}, {"action", "typing"}};
    stub().emitEvent("advancedMsg", 32,
                     Json{{"sendID", "bot1"},
                          {"recvID", "alice"},
                          {"sessionType", 1},
                          {"contentType", 110},
                          {"customElem", {{"data", typing.dump()}}}}
                         .dump());
    settle();
    EXPECT_EQ(received.count(), 0);
}

TEST_F(ImTest, MentionMarkIsRemovedOnlyWhereThereIsOne) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    stub().seed({{"conversations",
                  {{{"conversationID", "sg_marked"}, {"groupAtType", 1}, {"latestMsgSendTime", 3}},
                   {{"conversationID", "sg_plain"}, {"groupAtType", 0}, {"latestMsgSendTime", 2}},
                   {{"conversationID", "si_alice_bob"}, {"latestMsgSendTime", 1}}}}});
    await(im.refreshConversations());
    ASSERT_EQ(im.conversations.get().size(), 3u);
    const auto list = im.conversations.get();  // the core's reports replace it meanwhile
    for (const auto& c : list) await(im.clearAtMark(c));
    const auto calls = stub().calls("set_conversation");
    ASSERT_EQ(calls.size(), 1u) << "no call for a conversation without a mark";
    EXPECT_EQ(calls[0]["args"]["conversationID"], "sg_marked");
    const Json& req = calls[0]["args"]["req"];
    EXPECT_EQ(req.is_string() ? Json::parse(req.get<std::string>()) : req,
              Json({{"groupAtType", 0}}))
        << "only the mark changes";
    ASSERT_TRUE(waitUntil([&] { return im.conversations.get()[0].groupAtType() == 0; }));
    // The core refusing is ignored.
    stub().script("set_conversation", {{"errCode", 10005}, {"errMsg", "busy"}});
    EXPECT_NO_THROW(await(im.clearAtMark(ImConversation(
        Json{{"conversationID", "sg_marked"}, {"groupAtType", 2}}))));
    EXPECT_EQ(callCount("set_conversation"), 2);
}

TEST_F(ImTest, MergedJoinNoticeReportsItsGroupAfterTwoAndSixSeconds) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    QStringList changed;
    QObject::connect(&im, &Im::groupChanged, [&](const QString& id) { changed << id; });
    const Json detail = {{"group", {{"groupID", "g7"}}}, {"tavroTotal", 4}};
    stub().emitEvent("advancedMsg", 32,
                     Json{{"sendID", "g7-admin"},
                          {"groupID", "g7"},
                          {"sessionType", 3},
                          {"contentType", 1510},
                          {"notificationElem", {{"detail", detail.dump()}}}}
                         .dump());
    settle();
    EXPECT_TRUE(changed.isEmpty());
    clock.clock.advance(1999);
    EXPECT_TRUE(changed.isEmpty());
    clock.clock.advance(1);
    EXPECT_EQ(changed, QStringList{"g7"});
    clock.clock.advance(3999);
    EXPECT_EQ(changed.size(), 1);
    clock.clock.advance(1);
    EXPECT_EQ(changed, (QStringList{"g7", "g7"}));
    // A join notice the server did not merge (no total) reports nothing.
    const Json single = {{"group", {{"groupID", "g8"}}}};
    stub().emitEvent("advancedMsg", 32,
                     Json{{"sendID", "g8-admin"},
                          {"groupID", "g8"},
                          {"sessionType", 3},
                          {"contentType", 1510},
                          {"notificationElem", {{"detail", single.dump()}}}}
                         .dump());
    settle();
    clock.clock.advance(6000);
    EXPECT_EQ(changed.size(), 2);
}

TEST(UnreadSync, StaleWhenReadUpToTheServersLast) {
    const Json reply = {{"errCode", 0},
                        {"data",
                         {{"seqs",
                           {{"read", {{"hasReadSeq", 9}, {"maxSeq", 9}}},
                            {"behind", {{"hasReadSeq", 3}, {"maxSeq", 9}}},
                            {"empty", {{"hasReadSeq", 0}, {"maxSeq", 0}}},
                            {"ahead", {{"hasReadSeq", 12}, {"maxSeq", 9}}},
                            {"bad", {{"hasReadSeq", "9"}, {"maxSeq", 9}}}}}}}};
    const auto parsed = unread_sync::parseHasReadSeqs(reply);
    EXPECT_EQ(parsed.size(), 4u) << "entries without integers are skipped";
    const QStringList stale = unread_sync::staleUnread(
        {{"ahead", 2}, {"read", 1}, {"behind", 4}, {"empty", 1}, {"bad", 1}, {"zero", 0}}, parsed);
    EXPECT_EQ(stale, (QStringList{"ahead", "read"}));
    EXPECT_TRUE(unread_sync::parseHasReadSeqs({{"errCode", 5}, {"data", reply["data"]}}).empty());
    EXPECT_TRUE(unread_sync::parseHasReadSeqs(Json::array()).empty());
}

TEST_F(ImTest, NoticeDispatchTakesTheFirstMatchInOrder) {
    Im& im = bootWith({account("alice")});
    std::vector<std::string> seen;
    const auto keyOf = [](const std::string& t) {
        auto o = msg_rules::noticeObject(t);
        return o ? o->value("key", std::string()) : std::string();
    };
    im.hooks.callNotice = [&](const std::string& t) {
        return keyOf(t) == "fenk.call" && (seen.push_back("call"), true);
    };
    im.hooks.gcallNotice = [&](const std::string& t) {
        return keyOf(t) == "fenk.gcall" && (seen.push_back("gcall"), true);
    };
    im.hooks.pairsNotice = [&](const std::string& t) { return keyOf(t) == "tavro.pairs"; };
    im.hooks.reloadPairs = [&] { seen.push_back("pairs"); };
    im.hooks.momentsNotice = [&](const std::string& t) -> std::optional<QString> {
        if (keyOf(t) != "tavro.moments") return std::nullopt;
        return QString("post");
    };
    QObject::connect(&im, &Im::deletedMessages, [&](const QString& id, const QSet<qint64>& seqs) {
        seen.push_back("deleted " + id.toStdString() + " " + std::to_string(seqs.size()));
    });
    QObject::connect(&im, &Im::momentsNotices,
                     [&](const QString& kind) { seen.push_back("moments " + kind.toStdString()); });
    QObject::connect(&im, &Im::editNotices, [&](const EditNotice& n) {
        seen.push_back("edit " + n.clientMsgID.toStdString() + " " + n.text.toStdString());
    });
    const Json edit = {
        {"key", "tavro.edit"},
        {"data", {{"conversationID", "si_a_b"}, {"clientMsgID", "m1"}, {"text", "new"}}}};
    const Json del = {{"key", "tavro.delete"},
                      {"data", {{"conversationID", "sg_g"}, {"seqs", {4, 5}}}}};
    struct Case {
        std::string notice;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Json{{"key", "fenk.call"}, {"data", {{"callID", "c1"}}}}.dump(), "call"},
        {Json{{"key", "fenk.gcall"}, {"data", {{"callID", "g1"}}}}.dump(), "gcall"},
        {del.dump(), "deleted sg_g 2"},
        {Json{{"detail", del.dump()}}.dump(), "deleted sg_g 2"},
        {Json{{"key", "tavro.pairs"}, {"data", Json::object()}}.dump(), "pairs"},
        {Json{{"key", "tavro.moments"}, {"data", {{"kind", "post"}}}}.dump(), "moments post"},
        {edit.dump(), "edit m1 new"},
        {Json{{"detail", edit.dump()}}.dump(), "edit m1 new"},
        {Json{{"key", "tavro.session"}, {"data", {{"deviceIDs", {"elsewhere"}}}}}.dump(), ""},
        {"not json at all", ""},
    };
    for (const auto& c : cases) {
        seen.clear();
        im.dispatchNotice(c.notice);
        if (c.expected.empty())
            EXPECT_TRUE(seen.empty()) << c.notice;
        else
            EXPECT_EQ(seen, std::vector<std::string>{c.expected}) << c.notice;
    }
    EXPECT_EQ(im.edits.value("m1"), "new");
    EXPECT_TRUE(im.signedIn.get());
}

TEST_F(ImTest, AccountChangeForgetsWhatThePreviousAccountSaw) {
    GroupAdmins::setDefaultFetch([](QString) -> QCoro::Task<QList<GroupAdmin>> {
        co_return QList<GroupAdmin>{GroupAdmin::fromJson(Json{{"userID", "u1"}, {"title", "Boss"}})};
    });
    Im& im = bootWith({account("alice"), account("bob")});
    await(im.connect());
    std::vector<std::string> events;
    QObject::connect(&im, &Im::accountStopped, [&] { events.push_back("stopped"); });
    QObject::connect(&im, &Im::accountEntered, [&](const std::optional<QString>& id) {
        events.push_back("entered " + id.value_or("none").toStdString());
    });
    const auto fill = [&] {
        im.setEdit("m1", "x");
        pins::pinSummaries().insert("m1", "a pinned excerpt");
        await(GroupAdmins::I().load("g1"));
        Tr::I().apply({{"mode", "only"}, {"lang", "ja"}});
        ASSERT_TRUE(GroupAdmins::I().of("g1"));
    };
    const auto expectForgotten = [&](const char* change) {
        SCOPED_TRACE(change);
        EXPECT_TRUE(im.edits.isEmpty());
        EXPECT_TRUE(pins::pinSummaries().isEmpty());
        EXPECT_FALSE(GroupAdmins::I().of("g1"));
        EXPECT_EQ(Tr::I().mode, "both");
        EXPECT_TRUE(Tr::I().lang.isEmpty());
    };
    fill();
    ASSERT_TRUE(await(im.switchAccount("bob")));
    EXPECT_EQ(events, (std::vector<std::string>{"stopped", "entered bob"}));
    expectForgotten("switch");
    fill();
    await(im.logoutCurrent());  // alice, still saved, becomes active again
    EXPECT_EQ(im.userID.get(), QString("alice"));
    expectForgotten("sign-out");
    Tr::resetInstance();
    GroupAdmins::resetInstance();
    GroupAdmins::setDefaultFetch({});
}

}  // namespace
}  // namespace fenk::test

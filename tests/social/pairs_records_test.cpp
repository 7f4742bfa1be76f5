// Pairs, couple tips, streak badges, pair history marks and rings, and the
// circle's membership and unread rules, as tables.
#include "api/errors.h"
#include "im/circle/circle.h"
#include "im/couple/couple.h"
#include "im/pair_history/pair_history.h"
#include "im/pairs/pairs.h"
#include "im/streaks/streaks.h"
#include "services/i18n.h"

#include <gtest/gtest.h>

namespace fenk {
namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

Json tipMessage(Json tip, const char* sender = "u2") {
    return {{"contentType", 110}, {"sendID", sender}, {"senderNickname", "Bo"},
            {"customElem", {{"data", tip.dump()}}}};
}

TEST(PairsRecords, StatusReadersAndNotices) {
    const auto s = api::PairsStatus::fromJson(parse(R"({"pairs":[{"peer":""},{"kind":"couple"},
        {"peer":"u2","kind":"couple","pending":{"by":"me","kind":"","since":""}}],"incoming":[{"kind":"bro"},{"from":"u3"}]})"));
    ASSERT_EQ(s.pairs.size(), 1);
    EXPECT_FALSE(s.pairs[0].pending) << "a pending change naming nothing is none";
    EXPECT_EQ(s.incoming.size(), 1);
    EXPECT_TRUE(s.isCouple("u2"));
    EXPECT_FALSE(s.hasOtherCouple("u2"));
    EXPECT_EQ(s.peers(), QStringList{"u2"});

    const std::string inner = R"({"key":"tavro.pairs"})";
    EXPECT_TRUE(pairs::isPairsNotice(Json{{"detail", inner}}));
    EXPECT_FALSE(pairs::isPairsNotice(Json{{"detail", Json::parse(inner)}}));
    EXPECT_FALSE(pairs::isPairsNotice(Json{{"key", "tavro.pairs"}, {"detail", "not json"}}));
    EXPECT_TRUE(pairs::isPairsNotice(inner));
}

TEST(PairsRecords, CoupleTips) {
    const QString me = "u1";
    struct Case {
        const char* name;
        Json message;
        std::optional<QString> text;
    };
    using i18n::t;
    const QString other = "Bo";
    const std::vector<Case> cases = {
        {"p: prefix", tipMessage({{"type", "fenk.couple"}, {"op", "p:invite"}, {"since", "2024-01-01"}}),
         t("couple.tip.inviteOther", {{"name", other}, {"date", "2024-01-01"}})},
        {"prefix alone", tipMessage({{"type", "fenk.couple"}, {"op", "p:"}}), std::nullopt},
        {"other type", tipMessage({{"type", "x"}, {"note", "fenk.couple"}, {"op", "invite"}}), std::nullopt},
        {"propose both", tipMessage({{"type", "fenk.couple"}, {"op", "propose"}, {"to", "family"}, {"since", "2020-01-01"}}),
         t("pairs.tip.proposeKindOther", {{"name", other}, {"kind", pairs::pairKindName("family")}})},
        {"propose neither", tipMessage({{"type", "fenk.couple"}, {"op", "propose"}}), t("im.summary.message")},
        {"accept by me", tipMessage({{"type", "fenk.couple"}, {"op", "accept"}, {"since", "d"}}, "u1"),
         t("couple.tip.accept", {{"name", "Peer"}, {"date", "d"}})},
        {"end of a bro pair", tipMessage({{"type", "fenk.couple"}, {"op", "end"}, {"kind", "bro"}}),
         t("pairs.tip.endOther", {{"name", other}, {"kind", pairs::pairKindName("bro")}})},
        {"text carrier", Json{{"contentType", 101}, {"sendID", "u2"}, {"senderNickname", "Bo"},
                              {"ex", Json{{"fenkTip", {{"type", "fenk.couple"}, {"op", "decline"}, {"kind", "close"}}}}.dump()}},
         t("pairs.tip.declineOther", {{"name", other}, {"kind", pairs::pairKindName("close")}})},
    };
    for (const Case& c : cases) EXPECT_EQ(couple::coupleTipText(c.message, me, QString("Peer")), c.text) << c.name;
    // Without a name in the tip or for the chat's peer, the placeholder names them.
    const Json accept = {{"type", "fenk.couple"}, {"op", "accept"}, {"since", "d"}};
    EXPECT_EQ(couple::coupleTipText(tipMessage(accept, "u1"), me, std::nullopt),
              t("couple.tip.accept", {{"name", t("im.serviceText.other")}, {"date", "d"}}));
    Json nameless = tipMessage(accept);
    nameless.erase("senderNickname");
    EXPECT_EQ(couple::coupleTipText(nameless, me, QString("Peer")), t("couple.tip.accept", {{"name", "Peer"}, {"date", "d"}}))
        << "a tip without its sender's name names the chat's peer";

    api::PairsStatus waiting = api::PairsStatus::fromJson(parse(R"({"incoming":[{"from":"u2","kind":"couple"}]})"));
    const Json invite = tipMessage({{"type", "fenk.couple"}, {"op", "invite"}});
    EXPECT_TRUE(couple::coupleTipAnswerable(invite, me, waiting));
    EXPECT_FALSE(couple::coupleTipAnswerable(invite, std::nullopt, waiting));
}

TEST(PairsRecords, DaysAndMilestones) {
    const auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); };
    EXPECT_EQ(couple::daysTogether("2024-05-01", at(2024, 5, 1)), 1);
    EXPECT_EQ(couple::daysTogether("2024-05-02", at(2024, 5, 1)), 0);
    EXPECT_EQ(couple::daysTogether("2024-5-01", at(2024, 5, 1)), 0);
    EXPECT_FALSE(couple::parseDay("2023-02-30"));
    EXPECT_FALSE(couple::milestone("2020-02-29", at(2021, 2, 28)));
    EXPECT_FALSE(couple::milestone("2020-02-29", at(2021, 3, 1)));
    const auto leap = couple::milestone("2020-02-29", at(2024, 2, 29));
    ASSERT_TRUE(leap);
    EXPECT_EQ(leap->years, 4);
    EXPECT_EQ(leap->days, 1462);
    EXPECT_EQ(couple::milestone("2024-01-01", at(2024, 4, 9))->days, 100);
    EXPECT_EQ(couple::milestoneKey("a", "b", at(2024, 3, 5)), "couple.milestone.a.b.2024-03-05");
}

TEST(PairsRecords, StreakBadges) {
    const qint64 now = 1'000'000'000;
    const qint64 fourHours = 4 * 3600 * 1000;
    struct Case {
        qint64 count, left;
        std::optional<QString> badge;
    };
    const std::vector<Case> cases = {
        {2, fourHours * 10, std::nullopt},
        {3, fourHours + 1, QString("🔥3")},
        {3, fourHours, QString("🔥3")},
        {3, fourHours - 1, QString("🔥3⏳")},
        {9, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(streaks::streakBadge(c.count, now + c.left, now), c.badge) << c.count << " " << c.left;
    const auto map = api::parseStreaks(parse(R"({"streaks":[{"peer":7,"count":3},{"peer":"u","count":1},{"peer":"u","count":5}]})"));
    EXPECT_EQ(map.value("7").count, 3);
    EXPECT_EQ(map.value("u").count, 5) << "the later entry wins";
    EXPECT_THROW(api::parseStreaks(parse(R"({"streaks":[{"peer":"u","count":"3"}]})")), api::BadReply);
}

api::PairRecord record(const char* since, const char* end, bool hidden = false) {
    api::PairRecord r;
    r.peer = "p";
    r.kind = "couple";
    r.since = since;
    r.endDate = end;
    r.ended = end[0] != 0;
    r.hidden = hidden;
    return r;
}

TEST(PairsRecords, HistoryMarksAndRings) {
    QList<pair_history::PairMilestone> ms;
    for (const char* type : {"start", "days", "days", "kind", "years", "days"}) ms << pair_history::PairMilestone{type, "2024-01-01"};
    const auto marks = pair_history::cardMarks(ms);
    ASSERT_EQ(marks.size(), 5);
    QStringList kept;
    for (const auto& m : marks) kept << m.type;
    EXPECT_EQ(kept, (QStringList{"start", "days", "kind", "years", "days"})) << "the second candidate goes";
    EXPECT_EQ(pair_history::cardMarks({{"public", "d"}, {"anniv", "d"}, {"start", "d"}}).size(), 1);

    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    const auto arcs = pair_history::yearArcs(record("2023-12-31", "2024-01-01"), now);
    ASSERT_EQ(arcs.size(), 2);
    EXPECT_DOUBLE_EQ(arcs[0].from, 364.0 / 365);
    EXPECT_DOUBLE_EQ(arcs[0].to, 1.0);
    EXPECT_DOUBLE_EQ(arcs[1].to, 1.0 / 366);
    const auto ring = pair_history::ringYear({record("2024-01-01", "2024-01-10"), record("2024-01-05", "2024-01-20")}, 2024, now);
    EXPECT_EQ(ring.entries.size(), 2);
    EXPECT_EQ(ring.days, 20) << "overlapping days count once";
    EXPECT_TRUE(pair_history::ringYears({record("2020-01-01", "2020-02-01", true)}, now).isEmpty());
    EXPECT_EQ(pair_history::keepTail("a b"), "a b");
    EXPECT_EQ(pair_history::keepTail("a · b · c d"), QString("a · b · c") + QChar(0x00A0) + "d");
    EXPECT_EQ(pair_history::groupedNumber(1000), "1,000");
    EXPECT_EQ(pair_history::groupedNumber(-1234567), "-1,234,567");
    EXPECT_FALSE(pair_history::PairCardOptions{}.withPeer(true, record("2020-01-01", "2021-01-01")).showPeer);
}

TEST(CircleRules, ParseMembershipAndUnread) {
    const auto groups = circle::parseCircle(parse(R"({"groups":[{"id":7,"chats":["a","",3]},{"id":""},{"name":"x"},
        {"id":"g2","chats":["a","b"]}]})"));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].id, "7");
    EXPECT_EQ(groups[0].chats, QStringList{"a"});
    const circle::UsMembers members{groups, {"peer"}};
    const auto conv = [](const char* id, int type, const char* user, qint64 unread, int opt = 0) {
        return imsdk::ImConversation(Json{{"conversationID", id}, {"conversationType", type}, {"userID", user},
                                          {"unreadCount", unread}, {"recvMsgOpt", opt}});
    };
    const std::vector<imsdk::ImConversation> all = {conv("si_me_peer", 1, "peer", 2), conv("a", 3, "", 5),
                                                    conv("muted", 1, "peer", 7, 2), conv("other", 1, "x", 1)};
    EXPECT_TRUE(members.has(all[0])) << "a chat with a pair peer is in Us without a group";
    EXPECT_TRUE(members.has(all[1]));
    EXPECT_EQ(circle::usUnread(all, members), 7) << "the muted Us chat adds nothing";
    EXPECT_EQ(circle::chatsUnread(15, all, members, true), 8);
    EXPECT_EQ(circle::chatsUnread(3, all, members, true), 0);
    EXPECT_EQ(circle::chatsUnread(15, all, members, false), 15);
    EXPECT_EQ(circle::chatListChats(all, members, false).size(), 4u);
    EXPECT_EQ(circle::chatListChats(all, members, true).size(), 1u);
    EXPECT_TRUE(members.hasChat("si_me_peer", QString("peer")));
    EXPECT_FALSE(members.hasChat("sg_x", QString("peer")));

    // The test made once for a pass over a long list answers as has() on
    // every record: a group whose userID names a peer, a one-to-one chat
    // filed in a group by id, ids that are not texts.
    std::vector<imsdk::ImConversation> more = all;
    more.push_back(conv("sg_peer", 3, "peer", 0));
    more.push_back(conv("b", 1, "nobody", 0));
    more.push_back(imsdk::ImConversation(Json{{"conversationID", 7}, {"conversationType", 1}, {"userID", 1}}));
    const auto isUs = circle::usChatTest(members);
    for (const auto& c : more) EXPECT_EQ(isUs(c), members.has(c)) << c.dump();
    EXPECT_EQ(std::count_if(more.begin(), more.end(), isUs), 4);
}

}  // namespace
}  // namespace fenk

// The conversation list's rules: list times, the filter, badge caps and the
// delivery ticks of a row.
#include "chats_fixture.h"

#include "im/kinds/typing.h"
#include "ui/chats/chat_rules.h"

#include <QDateTime>

namespace fenk::test {
namespace {

using chats_tab::ChatRow;
using imsdk::ImConversation;

// QDateTime built from a date and a time without a zone is local time, so the expected texts do
// not depend on the machine's zone as long as the rule reads local time too. Months count from 1.
qint64 at(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch();
}

// No Im is started here: the rules are plain functions over a conversation and a context, so only
// the language has to be set up.
class ChatRules : public ::testing::Test {
protected:
    // Awaited before each test because expected texts such as "Wed" and the i18n::t lookups need
    // English in place.
    void SetUp() override { await(i18n::setLang("en")); }
};

TEST_F(ChatRules, ListTimeByDistance) {
    // Passed to the rule as an argument, so the outcome does not depend on the day the test runs.
    const qint64 now = at(2026, 3, 18, 10, 30);  // a Wednesday
    struct Case {
        const char* what;
        qint64 ms;
        QString text;
    };
    // Distance goes by calendar day, not by elapsed hours: yesterday 23:59 is under eleven hours
    // before now, yet shows a weekday. From one to six days back the weekday is enough. At seven
    // days it would read like today's, so 11 March becomes "3/11", and another year puts the year
    // in front.
    const Case cases[] = {
        {"zero", 0, ""},
        {"negative", -5, ""},
        {"earlier today", at(2026, 3, 18, 9, 5), "09:05"},
        {"yesterday 23:59", at(2026, 3, 17, 23, 59), i18n::t("app.chatsTab.weekday2")},
        {"six days ago", at(2026, 3, 12, 8, 0), i18n::t("app.chatsTab.weekday4")},
        {"a Wednesday a week ago is not this week", at(2026, 3, 11, 8, 0), "3/11"},
        {"eight days ago", at(2026, 3, 10, 8, 0), "3/10"},
        {"tomorrow counts as this week", at(2026, 3, 19, 8, 0), i18n::t("app.chatsTab.weekday4")},
        {"last year", at(2025, 12, 31, 8, 0), "2025/12/31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chats_tab::listTime(c.ms, now), c.text) << c.what;
    // The table takes its weekdays from the same lookup, so this literal ties the numbering down:
    // key 3 is Wednesday, which makes 17 March key 2 and 12 March key 4.
    EXPECT_EQ(i18n::t("app.chatsTab.weekday3"), "Wed");
}

TEST_F(ChatRules, FilterKeepsNamesContainingTheQueryInAnyCase) {
    // The third record has no showName, so it can only be kept by a query that filters nothing.
    const std::vector<ImConversation> list{ImConversation(Json{{"showName", "Joanna"}}),
                                           ImConversation(Json{{"showName", "Bob"}}),
                                           ImConversation(Json{{"conversationID", "x"}})};
    // The query is trimmed and compared without case: " ANN " becomes "ann", which sits in the
    // middle of "Joanna".
    EXPECT_EQ(chats_tab::filterChats(list, " ANN ").size(), 1u);
    EXPECT_EQ(chats_tab::filterChats(list, " ANN ")[0].showName(), "Joanna");
    EXPECT_EQ(chats_tab::filterChats(list, "   ").size(), 3u) << "a blank query keeps every chat";
}

TEST_F(ChatRules, BadgeCaps) {
    // Both caps are inclusive: the limit itself is still written out, and one more turns into the
    // limit with a plus.
    EXPECT_EQ(chats_tab::unreadText(999), "999");
    EXPECT_EQ(chats_tab::unreadText(1000), "999+");
    EXPECT_EQ(chats_tab::cappedText(99), "99");
    EXPECT_EQ(chats_tab::cappedText(100), "99+");
}

// A message from "me", the same id the tests give RowContext, so it counts as the user's own. The
// tests show what status leads to: 1 is sending, 2 sent, 3 failed. A seq of 0 stands for one the
// record does not have yet.
Json ownMessage(int status, qint64 seq, int type = 101) {
    return {{"clientMsgID", "m1"}, {"sendID", "me"}, {"contentType", type}, {"status", status},
            {"seq", seq},          {"sendTime", 1000}, {"textElem", {{"content", "hello"}}}};
}

ImConversation chat(Json latest, Json extra = Json::object()) {
    // latestMsg is a string holding JSON, not a nested object, hence the dump().
    Json j = {{"conversationID", "sg_g1"}, {"conversationType", 3}, {"groupID", "g1"},
              {"showName", "Team"},        {"latestMsg", latest.dump()}, {"latestMsgSendTime", 1000}};
    // Copied after the defaults, so a key in extra replaces the one set above.
    for (auto& [k, v] : extra.items()) j[k] = v;
    return ImConversation(j);
}

TEST_F(ChatRules, GroupTicksFollowTheReadCountsOfTheSameSeqOnly) {
    chats_tab::GroupReads reads;
    // The context keeps a pointer to reads, so each later change to the map is seen without
    // building the context again.
    chats_tab::RowContext ctx{QString("me"), 0, nullptr, nullptr, &reads};
    const ImConversation c = chat(ownMessage(2, 7));
    EXPECT_EQ(chats_tab::rowOf(c, ctx).tick, Delivery::sent) << "single tick until counts arrive";
    // An entry holds the seq, the readers and the total: 3 of 10 gives read, and 10 of 10 gives
    // allRead.
    reads["sg_g1"] = {7, 3, 10};
    EXPECT_EQ(chats_tab::rowOf(c, ctx).tick, Delivery::read);
    reads["sg_g1"] = {7, 10, 10};
    EXPECT_EQ(chats_tab::rowOf(c, ctx).tick, Delivery::allRead);
    // Everyone has read seq 6, but the row's message is seq 7, so the counts say nothing about it
    // and the tick falls back to sent.
    reads["sg_g1"] = {6, 10, 10};
    EXPECT_EQ(chats_tab::rowOf(c, ctx).tick, Delivery::sent) << "counts of an older message are ignored";
    // The counts match and are full again, which shows that a failed status wins over them.
    reads["sg_g1"] = {7, 10, 10};
    EXPECT_EQ(chats_tab::rowOf(chat(ownMessage(3, 7)), ctx).tick, Delivery::failed);
}

TEST_F(ChatRules, SeqMissingFromTheRecordFallsBackToTheLearnedOne) {
    // The learned seqs are shared between tests, so they are emptied before and after. A leftover
    // "m1" would turn the first expectation from sent into read.
    chats_tab::knownSeqs().clear();
    chats_tab::GroupReads reads{{"sg_g1", {9, 2, 5}}};
    chats_tab::RowContext ctx{QString("me"), 0, nullptr, nullptr, &reads};
    // With seq 0 in the record, the counts for seq 9 cannot be matched. Once "m1" is known to be 9
    // they can, and 2 readers of 5 give read.
    const ImConversation c = chat(ownMessage(2, 0));
    EXPECT_EQ(chats_tab::rowOf(c, ctx).tick, Delivery::sent);
    chats_tab::knownSeqs().insert("m1", 9);
    EXPECT_EQ(chats_tab::rowOf(c, ctx).tick, Delivery::read);
    chats_tab::knownSeqs().clear();
}

TEST_F(ChatRules, OneToOneTicksAndWhenNoTickShows) {
    // There are no group counts in this context: a one-to-one tick comes from the message's own
    // isRead and status.
    chats_tab::RowContext ctx{QString("me"), 0, nullptr, nullptr, nullptr};
    const auto single = [](Json m) {
        return ImConversation(Json{{"conversationID", "si_me_bob"}, {"conversationType", 1},
                               {"userID", "bob"}, {"showName", "Bob"}, {"latestMsg", m.dump()}});
    };
    Json read = ownMessage(2, 3);
    read["isRead"] = true;
    EXPECT_EQ(chats_tab::rowOf(single(read), ctx).tick, Delivery::read);
    EXPECT_EQ(chats_tab::rowOf(single(ownMessage(1, 0)), ctx).tick, Delivery::sending);
    Json theirs = ownMessage(2, 3);
    theirs["sendID"] = "bob";
    EXPECT_FALSE(chats_tab::rowOf(single(theirs), ctx).tick) << "others' messages carry no tick";
    // The sender is still "me" and the status is sent, so it is the content type alone that takes
    // the tick away.
    EXPECT_FALSE(chats_tab::rowOf(single(ownMessage(2, 3, 1501)), ctx).tick) << "notifications";
}

TEST_F(ChatRules, RowBadgesTimeColourAndPin) {
    chats_tab::RowContext ctx{QString("me"), 0, nullptr, nullptr, nullptr};
    // Muting does not hide the count: 1000 unread still reads "999+". It only keeps the time from
    // being accented, which unread chats otherwise get.
    ChatRow muted = chats_tab::rowOf(chat(ownMessage(2, 1), {{"recvMsgOpt", 2}, {"unreadCount", 1000}}), ctx);
    EXPECT_EQ(muted.unread, "999+");
    EXPECT_TRUE(muted.muted);
    EXPECT_FALSE(muted.timeAccent) << "a muted chat's time stays secondary";
    // With nothing unread the pin shows. The next row differs only in its two unread messages,
    // which swap the pin for the badge and accent the time.
    ChatRow pinned = chats_tab::rowOf(chat(ownMessage(2, 1), {{"isPinned", true}}), ctx);
    EXPECT_TRUE(pinned.showPin);
    pinned = chats_tab::rowOf(chat(ownMessage(2, 1), {{"isPinned", true}, {"unreadCount", 2}}), ctx);
    EXPECT_FALSE(pinned.showPin) << "the pin gives way to the unread badge";
    EXPECT_TRUE(pinned.timeAccent);
    EXPECT_TRUE(chats_tab::rowOf(chat(ownMessage(2, 1), {{"groupAtType", 1}}), ctx).mention);
}

TEST_F(ChatRules, TypingThenDraftThenSummaryWithSenderPrefix) {
    TypingBoard typing;
    chats_tab::RowContext ctx{QString("me"), 0, nullptr, &typing, nullptr};
    Json theirs = ownMessage(2, 4);
    theirs["sendID"] = "ann";
    theirs["senderNickname"] = "Ann";
    // Each step adds the next stronger source for the line: a summary, then a draft over it, then
    // typing over the draft.
    ChatRow row = chats_tab::rowOf(chat(theirs), ctx);
    EXPECT_EQ(row.line, "Ann: hello");
    row = chats_tab::rowOf(chat(ownMessage(2, 4)), ctx);
    EXPECT_EQ(row.line, i18n::t("im.serviceText.you") + ": hello");
    row = chats_tab::rowOf(chat(theirs, {{"draftText", "unsent words"}}), ctx);
    EXPECT_EQ(row.lineKind, ChatRow::Line::draft);
    EXPECT_EQ(row.line, "unsent words");
    // Shown under the conversation's id, which is how the row finds it through the context's
    // pointer to the board.
    typing.show("sg_g1", Typing{"ann", "Ann", "typing", true});
    row = chats_tab::rowOf(chat(theirs, {{"draftText", "unsent words"}}), ctx);
    EXPECT_EQ(row.lineKind, ChatRow::Line::typing);
    // The hooks are shared by the whole program and this fixture does not save them, so the test
    // has to put the null back itself. Otherwise later rows would be taken for channels.
    ui::chats::hooks().isChannel = [](const QString&) { return true; };
    row = chats_tab::rowOf(chat(theirs), ctx);
    EXPECT_EQ(row.lineKind, ChatRow::Line::summary) << "a channel row never shows typing";
    EXPECT_FALSE(row.tick);
    ui::chats::hooks().isChannel = nullptr;
}

}  // namespace
}  // namespace fenk::test

// Channel records, message functions and interactions: readers' edge cases,
// the reaction rules, the view batcher on the fake clock, comment paging and
// quote chains.
#include "engine/fake_clock.h"
#include "im/channels/channel_interact.h"
#include "im/channels/channel_messages.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace fenk::channels {
namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

const QString kThumb = QStringLiteral("👍"), kFire = QStringLiteral("🔥"), kLaugh = QStringLiteral("😂");

TEST(ChannelRecords, ReadersTakeDefaults) {
    const ChannelCard card = ChannelCard::fromJson(parse(R"({"id":"g","public":"true","members":12.9})"));
    // A number is cut, not rounded: 12.9 gives 12. The same field given as text falls back to 0,
    // and "true" as text falls back to false.
    EXPECT_EQ(card.members, 12);
    EXPECT_EQ(ChannelCard::fromJson(parse(R"({"members":"12"})")).members, 0);
    EXPECT_FALSE(ChannelInfo::fromJson(parse(R"({"public":"true"})")).isPublic);
    // The keys are numbers written as text. "word" is no number and the value of 16 is no object,
    // so only 15 stays; in its list the 3 and the null are dropped.
    const auto stats = ChannelStat::mapFrom(parse(R"({"stats":{"15":{"views":2,"latest":[{"id":"c"},3,null]},"word":{},"16":4}})"));
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(stats[15].views, 2);
    EXPECT_EQ(stats[15].latest.size(), 1);
    EXPECT_TRUE(ChannelStat::fromJson(parse("{}")).latest.isEmpty());
    // Content that is plain text turns into an empty object, so text() finds nothing although an
    // "x" was sent.
    const ScheduledPost textual = ScheduledPost::fromJson(parse(R"({"content":"x","contentType":101})"));
    EXPECT_TRUE(textual.content.is_object() && textual.content.empty());
    EXPECT_EQ(textual.text(), "");
    // Both fields are present to show which one is used: type 105 takes the file name, type 101
    // the content.
    EXPECT_EQ(ScheduledPost::fromJson(parse(R"({"contentType":105,"content":{"fileName":"a.pdf","content":"no"}})")).text(), "a.pdf");
    EXPECT_EQ(ScheduledPost::fromJson(parse(R"({"contentType":101,"content":{"content":"hi"}})")).text(), "hi");
    EXPECT_FALSE(ChannelComment::fromJson(parse(R"({"at":"no date"})")).at);
    // An empty id drops the entry, and so does a number, which is not turned into text here.
    EXPECT_EQ(ChannelCard::listFrom(parse(R"({"channels":[{"id":""},{"id":5},{"id":"g1"}]})")).size(), 1);

    // 1.5 is cut to 1, while the "3" given as text is left out altogether rather than kept as 0.
    const Reactions r = Reactions::fromJson(Json{{"reactions", {{"👍", 2}, {"🔥", "3"}, {"😂", 1.5}}}, {"mine", "👍"}});
    ASSERT_EQ(r.counts.size(), 2);
    EXPECT_EQ(r.counts.items()[0], std::pair(kThumb, 2));
    EXPECT_EQ(r.counts.items()[1], std::pair(kLaugh, 1));
}

TEST(ChannelReactions, TapsAndShownOrder) {
    Reactions r;
    r.counts.put(kFire, 3);
    r.counts.put(QStringLiteral("🦄"), 9);
    r.counts.put(kThumb, 1);
    // The order is neither that of insertion nor by highest count: the thumb with 1 comes before
    // the fire with 3. The unicorn is not shown at all, in spite of its 9.
    const auto shown = r.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, kThumb);
    EXPECT_EQ(shown[1].first, kFire);

    Reactions mine;
    mine.counts.put(kThumb, 1);
    mine.mine = kThumb;
    // Tapping the own reaction takes it back: the request carries an empty text, and the count of
    // 1 falls to 0, which removes the entry.
    EXPECT_EQ(mine.requestFor(kThumb), "");
    const Reactions back = mine.tapped(kThumb);
    EXPECT_FALSE(back.counts.contains(kThumb));
    EXPECT_EQ(back.mine, "");

    Reactions two;
    two.counts.put(kThumb, 2);
    two.counts.put(kFire, 0);
    two.mine = kThumb;
    // Moving gives one back and adds one: 2 becomes 1 and 0 becomes 1.
    const Reactions moved = two.tapped(kFire);
    EXPECT_EQ(moved.counts.value(kThumb), 1);
    EXPECT_EQ(moved.counts.value(kFire), 1);
    EXPECT_EQ(moved.mine, kFire);

    Reactions negative;
    negative.counts.put(kFire, -1);
    // -1 + 1 is 0, so the entry goes although it has just been tapped.
    EXPECT_FALSE(negative.tapped(kFire).counts.contains(kFire)) << "a count that would not be positive goes";
    EXPECT_TRUE(needsFullReactions({"a", "b", "c"}, {"b"}));
    EXPECT_FALSE(needsFullReactions({"a", "b", "c"}, {"a", "b"}));
}

TEST(ChannelInteract, ViewBatcherReportsTheHighestSeenOnce) {
    ScopedFakeClock clock;
    std::vector<qint64> sent;
    bool fail = false;
    // The seq is noted before the throw, so a failed attempt counts in sent as well.
    ViewBatcher batcher([&](qint64 seq) -> QCoro::Task<> {
        sent.push_back(seq);
        if (fail) throw std::runtime_error("offline");
        co_return;
    });
    batcher.floor = 5;
    // Four sightings make one report of the highest. 11 comes after 12 and must not lower it.
    for (qint64 seq : {10, 12, 11, 4}) batcher.saw(seq);
    // One millisecond short of the 1000 ms delay nothing may go out; the next step adds the
    // missing one.
    clock.clock.advance(999);
    EXPECT_TRUE(sent.empty());
    clock.clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return !sent.empty(); }));
    EXPECT_EQ(sent, std::vector<qint64>{12});
    // 12 is already reported, so seeing it again must not even start the delay.
    batcher.saw(12);
    EXPECT_FALSE(batcher.scheduled());
    fail = true;
    batcher.saw(20);
    clock.clock.advance(1000);
    ASSERT_TRUE(test::waitUntil([&] { return sent.size() == 2; }));
    // The failed report has to be over before the next sighting, which would otherwise meet a busy
    // batcher.
    EXPECT_TRUE(test::waitUntil([&] { return batcher.pending() == 0 && !batcher.busy(); }));
    fail = false;
    batcher.saw(20);  // the failed seq is reported again after a new sighting
    clock.clock.advance(1000);
    ASSERT_TRUE(test::waitUntil([&] { return sent.size() == 3; }));
    EXPECT_EQ(sent.back(), 20);
    // Had the failed attempt moved this to 20 already, the second sighting of 20 would have been
    // skipped as that of 12 was.
    EXPECT_TRUE(test::waitUntil([&] { return batcher.reported() == 20; }));
}

// Floors rise by one and end at lastFloor: 50 comments up to 51 carry the floors 2 to 51 and the
// ids a0 to a49.
QList<ChannelComment> commentsWithFloors(int n, qint64 lastFloor, const QString& prefix) {
    QList<ChannelComment> out;
    for (int i = 0; i < n; ++i) {
        ChannelComment c;
        c.id = prefix + QString::number(i);
        c.floor = lastFloor - (n - 1 - i);
        out << c;
    }
    return out;
}

TEST(ChannelInteract, CommentFeedPagesAndChains) {
    CommentFeed feed;
    // A page of 50 leaves the feed open for more; the page of 49 below ends it.
    feed.addPage(commentsWithFloors(50, 51, "a"));
    EXPECT_FALSE(feed.done());
    EXPECT_EQ(feed.cursor(), 51);
    auto again = commentsWithFloors(49, 80, "b");
    again[0].id = "a0";  // already shown: skipped, the cursor still moves
    feed.addPage(again);
    EXPECT_TRUE(feed.done());
    EXPECT_EQ(feed.cursor(), 80);
    // The second page brings 49 comments, of which the repeated a0 is not added again.
    EXPECT_EQ(feed.items().size(), 50 + 48);

    QList<QuotedFloor> chain;
    for (int i = 0; i < 7; ++i) chain << QuotedFloor{QString::number(i + 1), {}, false};
    EXPECT_EQ(collapseChain(chain.mid(0, 6), false).size(), 6);
    const auto folded = collapseChain(chain, false);
    ASSERT_EQ(folded.size(), 5);
    EXPECT_EQ(folded[1].number, 2);
    EXPECT_EQ(folded[2].number, 0);
    EXPECT_EQ(folded[2].hidden, 3);
    EXPECT_EQ(folded[3].number, 6);
    EXPECT_EQ(collapseChain(chain, true).size(), 7);
}

TEST(ChannelMessages, LooksMarksAndNames) {
    ChannelInfo info;
    info.convertedSeq = 9;
    info.sign = true;
    const Json post = {{"seq", 0}, {"senderNickname", "Ann"}};
    // Seq 0 is below convertedSeq just as 5 is, yet it counts as a post, so 0 has to stay out of
    // that comparison.
    EXPECT_TRUE(postLook(post, info, true).post);
    EXPECT_EQ(postLook(post, info, true).signature, "Ann");
    EXPECT_FALSE(postLook(Json{{"seq", 5}}, info, true).post) << "from before the group became a channel";
    EXPECT_TRUE(hiddenInChannel(Json{{"contentType", 1510}, {"seq", 3}}, std::nullopt));
    EXPECT_FALSE(hiddenInChannel(Json{{"contentType", 1510}, {"seq", 3}}, info));
    QList<qint64> seqs;
    for (int i = 1; i <= 150; ++i) seqs << i;
    // Of 150 seqs the last 100 are kept, so the first one is 150 - 100 + 1 = 51.
    const auto wanted = statSeqs(seqs, 0);
    ASSERT_EQ(wanted.size(), 100);
    EXPECT_EQ(wanted.front(), 51);
    // Only seqs strictly above the second argument count, and a repeated one is asked for once.
    EXPECT_EQ(statSeqs({3, 9, 10, 10}, 9), QList<qint64>{10});
    EXPECT_FALSE(isChannelEx(QString(R"({"channel":"true"})")));
    EXPECT_FALSE(isChannelEx(QString("not json")));
    EXPECT_TRUE(isChannelEx(QString(R"({"channel":true})")));

    // Keys already in the text stay. A ForwardUser with nothing in it is written as hidden.
    EXPECT_EQ(exWithForwardUser(QString(R"({"caption":"c"})"), ForwardUser{}),
              QString(R"({"caption":"c","fromUser":{"hidden":true}})"));
    // Valid JSON that is not an object cannot take the key, so a new object replaces it.
    EXPECT_EQ(exWithForwardUser(QString("[1]"), ForwardUser{}), QString(R"({"fromUser":{"hidden":true}})"));
    EXPECT_EQ(ForwardedFrom({"g", "Name", ""}).toJson(), Json({{"id", "g"}, {"name", "Name"}}));
    const Json hiddenWins = {{"ex", R"({"fromUser":{"hidden":true,"id":"u"}})"}};
    ASSERT_TRUE(forwardedUser(hiddenWins));
    EXPECT_TRUE(forwardedUser(hiddenWins)->hidden());
    // Only one @ is taken off after the blanks; the second one stays and makes the pattern refuse
    // the name.
    EXPECT_EQ(cleanUsername(" @@chan "), "@chan");
    EXPECT_FALSE(channelUsernameRe().match(cleanUsername("@@chan_1")).hasMatch());
    const Json file = fileContent("id", "url", "a.txt", 3);
    // This checks the order of the keys, not just that they are there.
    EXPECT_EQ(file.begin().key(), "filePath");
}

}  // namespace
}  // namespace fenk::channels

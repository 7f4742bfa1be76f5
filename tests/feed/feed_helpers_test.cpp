// The feed's pure helpers and small records, on the cases users meet.
#include "feed/feed_helpers.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::feed;

// The expected values show height divided by width, held between 0.75 and 1.33. A cover of 100 by
// 200 gives 2.0 and is cut to 1.33, 200 by 100 gives 0.5 and is raised to 0.75, and 100 by 120
// passes as 1.2. A zero side gives 4/3, which lies just above the cap, so that fallback must not
// go through the clamp.
TEST(FeedHelpers, CoverRatios) {
    struct Case {
        qint64 w, h;
        double ratio;
    };
    for (const Case& c : std::vector<Case>{{0, 100, 4.0 / 3.0}, {100, 0, 4.0 / 3.0}, {100, 200, 1.33},
                                           {200, 100, 0.75}, {100, 120, 1.2}})
        EXPECT_DOUBLE_EQ(coverRatio(c.w, c.h), c.ratio) << c.w << "x" << c.h;
}

TEST(FeedHelpers, WaterfallColumns) {
    // The result holds card indexes for the left and right columns. A card with no known ratio
    // still gets a place.
    EXPECT_EQ(waterfall({std::nullopt}), (std::pair<QList<int>, QList<int>>{{0}, {}}));
    // Each card goes to the shorter column and a tie goes left: card 0 left, card 1 right, then
    // both stand at 1.0 and card 2 goes left.
    EXPECT_EQ(waterfall({1.0, 1.0, 1.0}), (std::pair<QList<int>, QList<int>>{{0, 2}, {1}}));
    EXPECT_EQ(waterfall({0.8, 0.8}), (std::pair<QList<int>, QList<int>>{{0}, {1}}));
}

TEST(FeedHelpers, TopicRuns) {
    // Joined together, the run texts give back the input. A topic run keeps its "#" in the text,
    // while the topic itself is stored without it.
    const auto runs = topicRuns(QString::fromUtf8("hello #cats, and more"));
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0], (TopicRun{"hello ", std::nullopt}));
    EXPECT_EQ(runs[1], (TopicRun{"#cats", QString("cats")}));
    EXPECT_EQ(runs[2], (TopicRun{", and more", std::nullopt}));
    // A second "#" ends the topic before it, so no plain run appears between the two.
    const auto two = topicRuns("#a#b");
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].topic, QString("a"));
    EXPECT_EQ(two[1].topic, QString("b"));
    // A "#" followed by a space starts no topic and stays inside the plain run.
    EXPECT_EQ(topicRuns("# alone"), (QList<TopicRun>{{"# alone", std::nullopt}}));
    EXPECT_TRUE(topicRuns("").isEmpty());
    // Full-width punctuation ends a topic too.
    EXPECT_EQ(topicRuns(QString::fromUtf8("#旅行，好"))[0].topic, QString::fromUtf8("旅行"));
}

TEST(FeedHelpers, SearchTextAndRecent) {
    EXPECT_EQ(searchText("  a \n\t b  c "), "a b c");
    // Trimming only before the cut to 30 would return 29 letters and a space, so the end has to be
    // trimmed after the cut as well.
    const QString cut = QString(29, 'x') + " y";  // 31 code points: the cut leaves a trailing space
    EXPECT_EQ(searchText(cut), QString(29, 'x'));
    // This emoji takes two UTF-16 units in a QString, so 31 of them have a size of 62. A cut at 30
    // units would keep only 15.
    const QString emoji = QString::fromUtf8("😀").repeated(31);
    EXPECT_EQ(searchText(emoji), QString::fromUtf8("😀").repeated(30)) << "an emoji is one code point";

    const QStringList list{"a", "b", "c"};
    // A term already in the list moves to the front instead of appearing twice, and an empty term
    // leaves the list as it is.
    EXPECT_EQ(addRecent(list, "b"), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(addRecent(list, ""), list);
    QStringList ten;
    for (int i = 0; i < 10; ++i) ten << QString::number(i);
    // The list is full with "0" to "9", so the new term in front pushes out the last one, "9".
    const QStringList eleven = addRecent(ten, "new");
    EXPECT_EQ(eleven.size(), 10);
    EXPECT_EQ(eleven.first(), "new");
    EXPECT_FALSE(eleven.contains("9"));
}

TEST(FeedHelpers, DraftTopics) {
    // Both forms of the hash sign and the topic inside the text come down to the same "x", which
    // is kept once. Spaces around "y" are trimmed.
    EXPECT_EQ(draftTopics({"#x", QString::fromUtf8("＃x"), " y "}, "text #x"), (QStringList{"x", "y"}));
    // A topic of 21 characters is dropped whole, not shortened; 20 is the longest that stays.
    EXPECT_EQ(draftTopics({QString(21, 'a'), QString(20, 'b')}, ""), (QStringList{QString(20, 'b')}));
    EXPECT_EQ(draftTopics({"Cat", "cat"}, ""), (QStringList{"Cat", "cat"}));
    QStringList many;
    for (int i = 0; i < 11; ++i) many << QString("t%1").arg(i);
    EXPECT_EQ(draftTopics(many, "").size(), 10);
}

TEST(FeedHelpers, MoveItemAndNextInCollection) {
    const QList<int> list{1, 2, 3};
    // Equal data pointers prove that no copy was made: a move past either end hands back the
    // shared list, while a real move must leave the caller's list untouched.
    EXPECT_EQ(moveItem(list, 0, -1).constData(), list.constData()) << "the very same list";
    EXPECT_EQ(moveItem(list, 2, 1).constData(), list.constData());
    const QList<int> moved = moveItem(list, 0, 1);
    EXPECT_EQ(moved, (QList<int>{2, 1, 3}));
    EXPECT_EQ(list, (QList<int>{1, 2, 3}));
    EXPECT_EQ(nextInColl({"a", "b"}, "a"), QString("b"));
    EXPECT_EQ(nextInColl({"a", "b"}, "b"), std::nullopt);
    EXPECT_EQ(nextInColl({"a", "b"}, "z"), std::nullopt);
}

TEST(FeedHelpers, StoriesRow) {
    using E = RowEntry<int>;
    // "me" is listed among the friends but comes out first and as mine. f2 overtakes f1 because
    // its last field is true, and f3 is dropped for its empty list.
    const QList<E> friends{{"me", RowKind::friend_, {1}, true}, {"f1", RowKind::friend_, {1}, false},
                           {"f2", RowKind::friend_, {1}, true}, {"f3", RowKind::friend_, {}, true}};
    // A key that already stands in the row is not added again by a later group, so f1 stays a
    // friend here and f2 does so in the public list.
    const QList<E> following{{"f1", RowKind::following, {2}, true}, {"g1", RowKind::following, {2}, false}};
    const QList<E> pub{{"f2", RowKind::public_, {3}, true}, {"p1", RowKind::public_, {3}, true}};
    const auto row = storyRow<int>("me", {}, friends, following, pub);
    QStringList keys;
    for (const auto& e : row) keys << e.key + ":" + toString(e.kind);
    EXPECT_EQ(keys, (QStringList{"me:RowKind.mine", "f2:RowKind.friend", "f1:RowKind.friend",
                                 "g1:RowKind.following", "p1:RowKind.public"}));
}

TEST(FeedRecords, ReadLenientlyAndWriteBack) {
    // A numeric id is turned into text, but a duration given as text is not parsed and reads as 0.
    // A fractional duration loses its fraction: 95.9 becomes 95.
    const Track t = Track::fromJson(Json::parse(R"({"id": 7, "dur": "12", "artist": "x"})"));
    EXPECT_EQ(t.id, "7");
    EXPECT_EQ(t.dur, 0);
    EXPECT_EQ(Track::fromJson(Json::parse(R"({"dur": 95.9})")).dur, 95);
    // The title is not written out, so the record read back equals the first one only after the
    // title is put in again.
    const NoteMusic m{"t1", "Title", 20'000, 40, 80};
    const Json written = m.toJson();
    EXPECT_EQ(written.dump(), R"({"id":"t1","start":20000,"vol":40,"mvol":80})");
    NoteMusic back = NoteMusic::fromJson(written);
    EXPECT_EQ(back.title, "");
    back.title = m.title;
    EXPECT_EQ(back, m);
    EXPECT_EQ(NoteMusic::fromJson(Json::parse(R"({"id": "t", "vol": null})")).vol, 0);
    // Index 2 of 3 still has a next one, so the index counts from 1.
    const CollRef c = CollRef::fromJson(Json::parse(R"({"id": "c", "index": 2, "total": 3})"));
    EXPECT_TRUE(c.hasNext());
    // JSON of the wrong shape gives a default record instead of throwing.
    EXPECT_EQ(NoteMusic::fromJson(Json::parse("[1,2]")), NoteMusic{});
}

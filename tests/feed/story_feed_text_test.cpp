// The stories feed read in one pass from the reply's text must read exactly
// as the JSON-tree reader does, odd replies included, and keep its limits.
#include "api/errors.h"
#include "feed/story_feed_text.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::stories;

namespace {

// The reference result for the comparisons. With exceptions turned off, bad text parses to a
// discarded value, which is not null and so still goes through fromJson; a JSON null becomes an
// empty feed here.
StoryFeed throughTree(const std::string& text) {
    const Json j = Json::parse(text, nullptr, false);
    return j.is_null() ? StoryFeed{} : StoryFeed::fromJson(j);
}

TEST(StoryFeedTextTest, ReadsAsTheTreeReaderDoes) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text aims at a place where a streaming reader could drift from the tree: members of the
    // wrong type, repeated members whose last value must replace all of the earlier one, and
    // numbers outside the range of the field that receives them.
    const std::vector<Case> cases = {
        {"every member",
         R"({"mine":[{"id":"m2","at":20},{"id":"m1","at":10}],"friends":[
              {"user":"u1","latest":5,"stories":[
                {"id":"a","owner":"u1","media":{"type":"video","url":"http://h/v.webm","thumb":"http://h/t.jpg","w":360,"h":640,"dur":7},
                 "filter":"warm","overlays":[{"kind":"emoji","text":"🔥","x":2,"y":-1,"scale":9,"rot":0.5},
                 {"kind":"text","text":"hi","color":"#ff0000"},7],
                 "visibility":{"mode":"include","users":["u2",3,"u4"]},"at":1765000000000,"expires":1765086400000,
                 "seen":true,"views":3,"likes":2,"comments":1,
                 "music":{"id":"t1","title":"Tune","start":4,"vol":30,"mvol":70}},
                {"id":"b","at":5,"seen":false,"media":{"type":"img","url":"http://h/p.jpg"}}]},
              {"user":"u2","unseen":true,"stories":[{"id":"c","at":1,"seen":true}]},
              {"user":"","stories":[{"id":"d"}]},
              {"user":"u3","stories":[]}]})"},
        {"wrong types read as defaults",
         R"({"mine":{},"friends":[{"user":5,"stories":[{"id":1}]},{"user":"u1","unseen":"yes","latest":"9",
              "stories":[{"id":"a","owner":[],"media":"x","filter":{},"overlays":{},"visibility":[],"at":"12",
              "seen":"true","views":null,"music":3},"text",null]},"junk"]})"},
        {"a repeated member: the last one wins",
         R"({"friends":[{"user":"u0","user":"u1","stories":[{"id":"x"}],"stories":[
              {"id":"a","id":"b","media":{"url":"http://h/1.jpg"},"media":"gone","seen":true,"seen":1,
               "visibility":{"mode":"square","mode":7},"music":{"id":"t"},"music":null}]}],
             "mine":[{"id":"m"}],"mine":[]})"},
        {"numbers of every kind",
         R"({"friends":[{"user":"u1","stories":[{"id":"a","at":1.9e3,"expires":-2.5,"views":18446744073709551615,
              "likes":1e300,"comments":-1e300,"media":{"w":-0,"h":3.0,"dur":9223372036854775807}}]}]})"},
        {"a number past every integer type goes through the tree",
         R"({"friends":[{"user":"u1","stories":[{"id":"a","at":100000000000000000000000}]}]})"},
        {"null", "null"},
        {"only spaces", "  \n"},
        {"an object without feeds", R"({"other":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = QByteArray::fromStdString(c.text);
        // Whole feeds are compared, so a difference in order or in a default value fails as well.
        EXPECT_EQ(storyFeedFromText(text), throughTree(c.text));
    }
    // The first case, read as expected (not only alike).
    const StoryFeed feed = storyFeedFromText(QByteArray::fromStdString(cases[0].text));
    // Four friends are sent, but the one with an empty user and the one without stories are
    // dropped.
    ASSERT_EQ(feed.groups.size(), 2);
    // Stories are put in order of time, oldest first: m1 at 10 comes before m2 at 20, although the
    // reply lists m2 first.
    EXPECT_EQ(feed.mine.first().id, "m1");
    EXPECT_EQ(feed.groups[0].userID, "u1") << "unseen first, then newest";
    // Likewise b, at 5, moves ahead of a, whose time is far later; that is why a is read from
    // index 1 below.
    EXPECT_EQ(feed.groups[0].stories.first().id, "b");
    const Story& a = feed.groups[0].stories[1];
    // The third entry is the number 7, which is skipped without losing the two overlays before it.
    // The number among the visible users is skipped in the same way.
    EXPECT_EQ(a.overlays.size(), 2);
    EXPECT_EQ(a.visibility.users, QStringList({"u2", "u4"}));
    ASSERT_TRUE(a.music.has_value());
    EXPECT_EQ(a.music->title, "Tune");
}

TEST(StoryFeedTextTest, RefusesWhatTheTreeRefusesAndWhatIsTooLargeOrDeep) {
    struct Case {
        const char* name;
        QByteArray text;
    };
    // The brackets are balanced, so this is valid JSON and only the depth limit can refuse it.
    // They sit under a member the feed does not use, which shows that skipped values count towards
    // the depth too.
    const QByteArray deep = "{\"friends\":[],\"x\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}";
    // The padding alone is as long as the limit, so the text around it takes the reply over. It is
    // otherwise valid, with an empty friends list.
    QByteArray huge = "{\"friends\":[],\"pad\":\"" + QByteArray(kMaxFeedBytes, 'a') + "\"}";
    const std::vector<Case> cases = {
        {"not JSON", "{\"friends\":["},
        {"a list, not an object", "[]"},
        {"a text", "\"feed\""},
        {"nested deeper than the limit", deep},
        {"larger than the limit", huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(storyFeedFromText(c.text), api::BadReply);
    }
}

}  // namespace

// Reading the six events of the live stream, leniently.
#include "notes/delta/delta_json.h"
#include "notes/live/collab.h"
#include "notes/live/live_events.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::notes;

namespace {
// Gives null both for text that didn't parse and for an event of another type. The pointer reaches
// into the optional, so a caller that reads fields through it must keep the parsed event in a
// variable; a temporary will do only for a plain null check.
template <typename T>
const T* as(const std::optional<LiveEvent>& e) {
    return e ? std::get_if<T>(&*e) : nullptr;
}
std::optional<LiveEvent> ev(const char* text) { return parseLiveEvent(QString::fromUtf8(text)); }
}  // namespace

TEST(LiveEvents, Hello) {
    auto e = ev(R"({"type":"hello","v":7.9,"delta":{"ops":[{"insert":"hi\n"}]},"role":"edit","resume":false,
        "users":[{"cid":"c1","user":"u1","sel":{"index":2,"length":1}},{"cid":"","user":"x"},{"cid":5},
                 {"cid":"c2","sel":"no"},"junk"]})");
    const LiveHello* h = as<LiveHello>(e);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->v, 7);
    ASSERT_TRUE(h->delta.has_value());
    EXPECT_EQ(deltaToJson(*h->delta).dump(), R"([{"insert":"hi\n"}])");
    EXPECT_EQ(h->role, "edit");
    // Of the five entries two remain: the empty cid, the numeric cid and the bare string are
    // dropped, while c2 stays and loses only its unreadable selection.
    ASSERT_EQ(h->users.size(), 2);
    EXPECT_EQ(h->users[0].sel, (NoteSel{2, 1}));
    EXPECT_EQ(h->users[1].cid, "c2");
    EXPECT_FALSE(h->users[1].sel.has_value());

    // A null delta counts as absent, and the text "true" doesn't count as the flag true.
    for (const char* text : {R"({"type":"hello","v":1})", R"({"type":"hello","delta":null,"resume":"true"})"}) {
        const auto parsed = ev(text);
        const LiveHello* bare = as<LiveHello>(parsed);
        ASSERT_TRUE(bare) << text;
        EXPECT_FALSE(bare->delta.has_value()) << text;
        EXPECT_FALSE(bare->resume) << text;
    }
}

TEST(LiveEvents, OpDeltaShapes) {
    struct Case {
        const char* text;
        const char* ops;
    };
    // The delta may come as an object with ops, as that object written out in a string, or as a
    // bare array. Bad entries are dropped one by one, so the 3 and the "y" go and the insert
    // stays. When nothing usable is left, the op still parses, with an empty delta.
    const Case cases[] = {
        {R"({"type":"op","v":2,"delta":{"ops":[{"retain":1},{"insert":"x"}]},"user":"u","cid":"c"})",
         R"([{"retain":1},{"insert":"x"}])"},
        {R"({"type":"op","v":2,"delta":"{\"ops\":[{\"insert\":\"x\"}]}"})", R"([{"insert":"x"}])"},
        {R"({"type":"op","v":2,"delta":"not json"})", "[]"},
        {R"({"type":"op","v":2,"delta":[{"insert":"x"},3,"y"]})", R"([{"insert":"x"}])"},
        {R"({"type":"op","v":2})", "[]"},
        {R"({"type":"op","v":2,"delta":[{"retain":-1}]})", "[]"},
    };
    for (const Case& c : cases) {
        const auto parsed = ev(c.text);
        const LiveOp* op = as<LiveOp>(parsed);
        ASSERT_TRUE(op) << c.text;
        EXPECT_EQ(deltaToJson(op->delta).dump(), c.ops) << c.text;
    }
}

TEST(LiveEvents, PresenceMetaCommentByeAndJunk) {
    const auto leftEvent = ev(R"({"type":"presence","cid":"c","user":"u","sel":null,"gone":true})");
    const LivePresence* left = as<LivePresence>(leftEvent);
    ASSERT_TRUE(left);
    // A null selection alone doesn't mean that the editor left; only the gone flag does, as the
    // second event shows.
    EXPECT_TRUE(left->gone);
    const auto noSelEvent = ev(R"({"type":"presence","cid":"c","sel":null})");
    const LivePresence* noSel = as<LivePresence>(noSelEvent);
    ASSERT_TRUE(noSel);
    EXPECT_FALSE(noSel->gone);
    EXPECT_FALSE(noSel->sel.has_value());

    const auto metaEvent = ev(R"({"type":"meta","tags":["a",1,"b"],"editedBy":"u"})");
    const LiveMeta* meta = as<LiveMeta>(metaEvent);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->title, "");
    // The number among the tags is skipped and its neighbours keep their order.
    EXPECT_EQ(meta->tags, (QStringList{"a", "b"}));

    EXPECT_TRUE(as<LiveComment>(ev(R"({"type":"comment","op":"add","comment":{"id":"k"}})")));
    EXPECT_TRUE(as<LiveBye>(ev(R"({"type":"bye"})")));
    // A comment event whose comment isn't an object is refused whole, unlike an op with an
    // unreadable delta, which still yields an event.
    for (const char* junk : {R"({"type":"comment","op":"add","comment":"k"})", "[1]", "nope", R"({"type":"zap"})",
                             R"({"v":1})", ""})
        EXPECT_FALSE(ev(junk).has_value()) << junk;
}

TEST(LiveEvents, WrittenFormReadsBack) {
    LiveHello hello{4, Delta().insert("a\n"), "owner", {{"c1", "u1", NoteSel{1, 0}}, {"c2", "u2", std::nullopt}}, true};
    const LiveEvent events[] = {hello, LiveOp{5, Delta().retain(1).insert("x"), "u", "c"},
                                LivePresence{"c", "u", NoteSel{3, 2}, false}, LiveBye{}};
    for (const LiveEvent& e : events) {
        const QString text = QString::fromStdString(liveEventJson(e).dump());
        auto back = parseLiveEvent(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        // Comparing the written text, not the structs, covers all four event types with one check.
        EXPECT_EQ(QString::fromStdString(liveEventJson(*back).dump()), text);
    }
}

TEST(Collab, ShiftRange) {
    struct Case {
        const char* name;
        Delta change;
        qint64 index, length;
        std::optional<NoteSel> expected;
    };
    // A range covers index up to index + length. Deleting 4 to 7 from the range 3 to 5 takes one
    // character and leaves length 1. Deleting 2 to 6 swallows the range and gives nothing, whereas
    // a caret has no text to lose and moves to where the deletion began.
    const Case cases[] = {
        {"insert before moves it", Delta().retain(1).insert("ab"), 3, 2, NoteSel{5, 2}},
        {"whole text deleted", Delta().retain(2).remove(4), 3, 2, std::nullopt},
        {"caret in deleted text moves to its start", Delta().retain(1).remove(5), 3, 0, NoteSel{1, 0}},
        {"typed at its end joins it", Delta().retain(5).insert("z"), 3, 2, NoteSel{3, 3}},
        {"typed at its start moves it", Delta().retain(3).insert("z"), 3, 2, NoteSel{4, 2}},
        {"caret at an insert moves behind it", Delta().retain(3).insert("zz"), 3, 0, NoteSel{5, 0}},
        {"part deleted shrinks it", Delta().retain(4).remove(3), 3, 2, NoteSel{3, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(collab::shiftRange(c.change, c.index, c.length), c.expected) << c.name;
}

TEST(Collab, ReconnectDelaysAndClientIds) {
    // The attempt number counts from zero, and from the fourth attempt on the delay stays at
    // 10000.
    const qint64 expected[] = {1000, 2000, 5000, 10000, 10000, 10000};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(collab::reconnectDelay(i), expected[i]) << i;
    const QString a = newEditorCid(), b = newEditorCid();
    EXPECT_NE(a, b);
    for (const QString& cid : {a, b}) {
        // The id is bare lowercase hex, without dashes or braces.
        EXPECT_EQ(cid.size(), 32);
        for (QChar c : cid) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << cid.toStdString();
    }
}

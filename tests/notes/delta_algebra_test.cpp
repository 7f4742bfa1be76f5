// The change algebra by hand: ties, attributes, positions, undo.
#include "notes/delta/delta_algebra.h"
#include "notes/delta/delta_json.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::notes;

namespace {

// A refused delta is recorded as a failure without stopping the test, and an empty delta takes its
// place, so the remaining cases of the table still run.
Delta parseOps(const char* text) {
    auto d = deltaFromJson(Json::parse(text));
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Delta());
}

// Comparing serialized text also checks how the operations are split, merged and ordered, not just
// what they do.
std::string opsText(const Delta& d) { return deltaToJson(d).dump(); }

}  // namespace

// The cases only read JSON and write it back, so the normal form has to arise while the delta is
// built. An insert next to a delete goes first, since both orders give the same document and one
// spelling must stand for both.
TEST(DeltaNormalForm, MergesDropsAndOrders) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Texts merge only when their attributes are equal, in whatever order the keys came. Embeds
    // stay apart even when they are identical. Empty text and empty attribute sets vanish, but a
    // null attribute is kept, because on a retain it means removal.
    const Case cases[] = {
        {R"([{"insert":"a"},{"insert":"b"}])", R"([{"insert":"ab"}])"},
        {R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b"}])",
         R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b"}])"},
        {R"([{"insert":"a","attributes":{"bold":true,"italic":true}},{"insert":"b","attributes":{"italic":true,"bold":true}}])",
         R"([{"insert":"ab","attributes":{"bold":true,"italic":true}}])"},
        {R"([{"retain":2},{"retain":3}])", R"([{"retain":5}])"},
        {R"([{"retain":2},{"delete":1},{"delete":2}])", R"([{"retain":2},{"delete":3}])"},
        {R"([{"delete":1},{"insert":"x"}])", R"([{"insert":"x"},{"delete":1}])"},
        {R"([{"retain":1},{"delete":1},{"insert":"x"}])", R"([{"retain":1},{"insert":"x"},{"delete":1}])"},
        {R"([{"insert":""},{"insert":{"divider":true}},{"insert":{"divider":true}}])",
         R"([{"insert":{"divider":true}},{"insert":{"divider":true}}])"},
        {R"([{"insert":"a","attributes":{}}])", R"([{"insert":"a"}])"},
        {R"([{"retain":1,"attributes":{"bold":null}}])", R"([{"retain":1,"attributes":{"bold":null}}])"},
    };
    for (const Case& c : cases) EXPECT_EQ(opsText(parseOps(c.in)), c.out) << c.in;
}

// transform(x, y, priority) rewrites y so that it can be applied after x, when both were made
// against the same document. With priority true, x's insert counts as the earlier one where both
// insert at the same place.
TEST(DeltaTransform, TiesAndOverlaps) {
    struct Case {
        const char* name;
        const char* x;
        const char* y;
        bool priority;
        const char* expected;  // y after x
    };
    // In the overlapping deletes, x removes units 0 to 2 and y units 2 to 4. Unit 2 is already
    // gone, so y is left with two units, which now start at 0. In the last row x inserts three
    // UTF-16 units, one for the ideograph and two for the emoji, so y's retain grows from 1 to 4.
    // A y with nothing left to do becomes the empty list, without a trailing retain.
    const Case cases[] = {
        {"same-place inserts, x first", R"([{"insert":"A"}])", R"([{"insert":"B"}])", true,
         R"([{"retain":1},{"insert":"B"}])"},
        {"same-place inserts, y first", R"([{"insert":"A"}])", R"([{"insert":"B"}])", false,
         R"([{"insert":"B"}])"},
        {"both delete the same text", R"([{"retain":1},{"delete":2}])", R"([{"retain":1},{"delete":2}])", true,
         R"([])"},
        {"overlapping deletes", R"([{"delete":3}])", R"([{"retain":2},{"delete":3}])", false,
         R"([{"delete":2}])"},
        {"insert inside deleted text survives", R"([{"delete":4}])", R"([{"retain":2},{"insert":"z"}])", true,
         R"([{"insert":"z"}])"},
        {"format of deleted text vanishes", R"([{"delete":2}])", R"([{"retain":2,"attributes":{"bold":true}}])",
         true, R"([])"},
        {"insert before an edit shifts it", R"([{"insert":"中😀"}])", R"([{"retain":1},{"delete":1}])", true,
         R"([{"retain":4},{"delete":1}])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opsText(transform(parseOps(c.x), parseOps(c.y), c.priority)), c.expected) << c.name;
}

// Conflicts are settled key by key. With priority true, y loses the keys that x also touched and
// keeps the others; with false, y keeps its value and so overrides x when applied after it.
TEST(DeltaTransform, Attributes) {
    struct Case {
        const char* name;
        const char* x;
        const char* y;
        bool priority;
        const char* expected;
    };
    // A null counts as touching the key, so x's removal of bold beats y's setting of it. In the
    // partial overlap, x covers units 0 and 1 and y units 1 to 3. Unit 1 is dropped from y,
    // leaving a retain of 2 and bold on units 2 and 3.
    const Case cases[] = {
        {"same key, x wins", R"([{"retain":3,"attributes":{"color":"#E53935"}}])",
         R"([{"retain":3,"attributes":{"color":"#1E88E5","bold":true}}])", true,
         R"([{"retain":3,"attributes":{"bold":true}}])"},
        {"same key, y kept", R"([{"retain":3,"attributes":{"color":"#E53935"}}])",
         R"([{"retain":3,"attributes":{"color":"#1E88E5"}}])", false,
         R"([{"retain":3,"attributes":{"color":"#1E88E5"}}])"},
        {"removal against setting, x wins", R"([{"retain":2,"attributes":{"bold":null}}])",
         R"([{"retain":2,"attributes":{"bold":true}}])", true, R"([])"},
        {"partial overlap", R"([{"retain":2,"attributes":{"bold":true}}])",
         R"([{"retain":1},{"retain":3,"attributes":{"bold":true}}])", true,
         R"([{"retain":2},{"retain":2,"attributes":{"bold":true}}])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opsText(transform(parseOps(c.x), parseOps(c.y), c.priority)), c.expected) << c.name;
}

// compose(a, b) gives one delta with the effect of a followed by b. When a is a document, the
// result is the changed document.
TEST(DeltaCompose, Table) {
    struct Case {
        const char* a;
        const char* b;
        const char* expected;
    };
    // A null attribute is treated differently by what it meets. Over an insert it removes the key
    // and disappears, so "ab" turns plain and merges with the line break. Over a retain it must
    // stay, because the text it applies to lies in a document that is not yet known. An embed
    // counts as one unit, so a delete of 1 removes the image.
    const Case cases[] = {
        {R"([{"insert":"abc\n"}])", R"([{"retain":1},{"insert":"X"}])", R"([{"insert":"aXbc\n"}])"},
        {R"([{"insert":"abc\n"}])", R"([{"retain":1},{"delete":2}])", R"([{"insert":"a\n"}])"},
        {R"([{"insert":"abc\n"}])", R"([{"retain":3,"attributes":{"bold":true}}])",
         R"([{"insert":"abc","attributes":{"bold":true}},{"insert":"\n"}])"},
        {R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\n"}])",
         R"([{"retain":2,"attributes":{"bold":null}}])", R"([{"insert":"ab\n"}])"},
        {R"([{"retain":2,"attributes":{"bold":true}}])", R"([{"retain":2,"attributes":{"bold":null}}])",
         R"([{"retain":2,"attributes":{"bold":null}}])"},
        {R"([{"insert":"ab"}])", R"([{"delete":2}])", R"([])"},
        {R"([{"insert":{"image":"u"}},{"insert":"\n"}])", R"([{"delete":1}])", R"([{"insert":"\n"}])"},
    };
    for (const Case& c : cases) EXPECT_EQ(opsText(compose(parseOps(c.a), parseOps(c.b))), c.expected) << c.a << " + " << c.b;
}

TEST(DeltaPosition, TransformPosition) {
    struct Case {
        const char* change;
        qint64 index;
        bool force;
        qint64 expected;
    };
    // The force flag matters only for an insert exactly at the position. The insert at 1 moves
    // position 3 to 5 even without it, and the delete of 2 units at the start moves 5 to 3.
    const Case cases[] = {
        {R"([{"insert":"ab"}])", 0, true, 2},      // insert at the position pushes with force
        {R"([{"insert":"ab"}])", 0, false, 0},     // and not without
        {R"([{"retain":1},{"insert":"ab"}])", 3, false, 5},
        {R"([{"delete":2}])", 5, true, 3},
        {R"([{"retain":1},{"delete":5}])", 3, true, 1},  // inside a deletion: its start
        {R"([{"retain":4},{"delete":2}])", 3, true, 3},  // deletion after it
        {R"([{"retain":3},{"insert":"x"}])", 3, true, 4},
        {R"([{"retain":3},{"insert":"x"}])", 2, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transformPosition(parseOps(c.change), c.index, c.force), c.expected) << c.change << " @" << c.index;
}

// invert takes the document from before the change, since a change does not record the text or the
// attributes it removes.
TEST(DeltaInvert, UndoesFormatDeleteAndInsert) {
    // Five units: a bold "ab", a plain "c", an image and the line break.
    const Delta doc = parseOps(R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"c"},{"insert":{"image":"u"}},{"insert":"\n"}])");
    // The first change takes bold from "b" and touches "c", which never had it, so the undo may
    // restore bold on "b" alone. The second deletes across three operations, and the undo has to
    // put back the text, its bold and the image.
    const char* changes[] = {
        R"([{"retain":1},{"retain":2,"attributes":{"bold":null,"italic":true}}])",
        R"([{"retain":1},{"delete":3},{"insert":"xy"}])",
        R"([{"insert":"z","attributes":{"code":true}},{"retain":4,"attributes":{"color":"#E53935"}}])",
    };
    for (const char* text : changes) {
        const Delta change = parseOps(text);
        const Delta changed = compose(doc, change);
        EXPECT_EQ(opsText(compose(changed, invert(change, doc))), opsText(doc)) << text;
    }
}

TEST(DeltaApply, RefusesReadsPastTheEndAndSplitPairs) {
    // Four UTF-16 units long: "a", the two halves of the emoji and the line break.
    const Delta doc = parseOps(R"([{"insert":"a😀\n"}])");
    // A retain of 5 runs one unit past the end and is refused, although it changes nothing. A
    // retain of 4 reaches exactly the end and is accepted.
    EXPECT_FALSE(applyChange(doc, parseOps(R"([{"retain":5}])")).has_value());
    EXPECT_TRUE(applyChange(doc, parseOps(R"([{"retain":4,"attributes":{"bold":true}}])")).has_value());
    struct Case {
        const char* change;
        bool splits;
    };
    // Offset 2 lies between the halves of the emoji. An insert there splits the pair, and so does
    // a delete or a format that ends there. Deleting 2 units from offset 1 takes both halves and
    // is fine.
    const Case cases[] = {
        {R"([{"retain":2},{"insert":"x"}])", true}, {R"([{"retain":1},{"delete":1}])", true},
        {R"([{"retain":1},{"delete":2}])", false}, {R"([{"retain":3},{"insert":"x"}])", false},
        {R"([{"insert":"x"}])", false}, {R"([{"retain":2,"attributes":{"bold":true}}])", true},
    };
    for (const Case& c : cases) EXPECT_EQ(splitsSurrogatePair(doc, parseOps(c.change)), c.splits) << c.change;
}

// The change algebra over thousands of random documents and changes. A
// failure names the smallest failing seed and size (see property.h).
#include "notes/delta/delta_algebra.h"
#include "notes/delta/delta_json.h"
#include "delta_gen.h"
#include "property.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::notes;
using fenk::test::findCounterexample;

namespace {

// Seeds tried for most of the properties below, each with sizes up to kMaxSize. The long-run test
// and the runner's own test pass smaller numbers.
constexpr int kSeeds = 3000;
constexpr int kMaxSize = 12;

std::string dumpOps(const Delta& d) { return deltaToJson(d).dump(); }

// Always returns a value, which the search takes as a failure. A property with a single change
// leaves b out, and it prints as an empty list.
std::optional<std::string> fails(const std::string& what, const Delta& doc, const Delta& a, const Delta& b = {}) {
    return what + "\n doc " + dumpOps(doc) + "\n a " + dumpOps(a) + "\n b " + dumpOps(b);
}

// Whether the document position survives the change (is not deleted).
bool survives(const Delta& change, qint64 position) {
    qint64 at = 0;
    for (const DeltaOp& op : change.ops()) {
        // Inserts use up no unit of the old document, and position is counted in the old document.
        if (op.isInsert()) continue;
        if (position < at + op.count) return !op.isDelete();
        at += op.count;
    }
    // Beyond the last operation the rest of the document is kept, as if retained.
    return true;
}

// The document's unit at a position: a text code unit or the embed's JSON.
QString unitAt(const Delta& doc, qint64 position) {
    qint64 at = 0;
    for (const DeltaOp& op : doc.ops()) {
        if (position < at + op.length())
            return op.isEmbed() ? QString::fromStdString(op.embed.dump()) : QString(op.text.at(position - at));
        at += op.length();
    }
    // Past the end there is no unit, so callers that read the first character must check the
    // position first.
    return {};
}

}  // namespace

// Two people edit the same document at once, and each applies the other's change after their own.
// Both must end with the same document.
TEST(DeltaProperties, BothTransformOrdersConverge) {
    auto found = findCounterexample(kSeeds, kMaxSize, [](int seed, int size) -> std::optional<std::string> {
        gen::Rng rng(seed);
        const Delta doc = gen::randomDocument(rng, size);
        // Both changes are drawn against doc, not one after the other, because transform expects
        // changes with a common base.
        const Delta a = gen::randomChange(rng, doc, size);
        const Delta b = gen::randomChange(rng, doc, size);
        // The priorities are opposite on purpose. When both insert at the same place, a goes first
        // on the left because it has priority, and on the right because b's insert does not have
        // it. The same flag on both sides would order the two texts differently.
        const Delta left = compose(compose(doc, a), transform(a, b, true));
        const Delta right = compose(compose(doc, b), transform(b, a, false));
        if (!(left == right)) return fails("orders differ: " + dumpOps(left) + " vs " + dumpOps(right), doc, a, b);
        // Left and right are equal by now, so checking one of them is enough.
        if (!gen::documentIntact(left)) return fails("surrogate pair split", doc, a, b);
        // The changes are checked as well as the result, since a transformed change could still
        // cut between the two halves of an emoji.
        if (splitsSurrogatePair(compose(doc, a), transform(a, b, true)) ||
            splitsSurrogatePair(compose(doc, b), transform(b, a, false)))
            return fails("transformed change splits a pair", doc, a, b);
        return std::nullopt;
    });
    if (found) { ADD_FAILURE() << test::describe(*found); }
}

TEST(DeltaProperties, ComposeEqualsApplyingInTurn) {
    auto found = findCounterexample(kSeeds, kMaxSize, [](int seed, int size) -> std::optional<std::string> {
        gen::Rng rng(seed);
        const Delta doc = gen::randomDocument(rng, size);
        const Delta a = gen::randomChange(rng, doc, size);
        const Delta middle = compose(doc, a);
        // Drawn against the document after a, because b continues from there. A change made for
        // doc could reach past the end of middle.
        const Delta b = gen::randomChange(rng, middle, size);
        const Delta inTurn = compose(middle, b);
        // Here a and b are merged before the document is known, so removals and deletes must be
        // carried through the merged change.
        const Delta together = compose(doc, compose(a, b));
        if (!(inTurn == together)) return fails("compose differs: " + dumpOps(inTurn) + " vs " + dumpOps(together), doc, a, b);
        // changeLength is the net growth: with a document of 5 units, an a that adds 2 and a b
        // that removes 1, the result must have 6.
        if (inTurn.length() != doc.length() + a.changeLength() + b.changeLength())
            return fails("length is off", doc, a, b);
        return std::nullopt;
    });
    if (found) { ADD_FAILURE() << test::describe(*found); }
}

TEST(DeltaProperties, TransformedPositionStaysInTheSameText) {
    auto found = findCounterexample(kSeeds, kMaxSize, [](int seed, int size) -> std::optional<std::string> {
        gen::Rng rng(seed);
        const Delta doc = gen::randomDocument(rng, size);
        const Delta a = gen::randomChange(rng, doc, size);
        const Delta changed = compose(doc, a);
        // The list includes the end of the document, so the position after the last unit is moved
        // too.
        for (qint64 p : gen::codePointStarts(doc)) {
            for (bool force : {true, false}) {
                const qint64 moved = transformPosition(a, p, force);
                // The end of the changed document is a valid place, so moved may equal its length.
                if (moved < 0 || moved > changed.length())
                    return fails("position " + std::to_string(p) + " left the document", doc, a);
                // Checked with force only. Without it, a position where text is inserted stays in
                // front of that text and so points at a different unit. Deleted units and the end
                // have nothing to compare.
                if (force && p < doc.length() && survives(a, p) && unitAt(changed, moved) != unitAt(doc, p))
                    return fails("position " + std::to_string(p) + " moved off its text to " + std::to_string(moved), doc, a);
                // The bounds keep unitAt from returning an empty string, whose first character
                // could not be read.
                if (moved > 0 && moved < changed.length() && unitAt(changed, moved).at(0).isLowSurrogate())
                    return fails("position " + std::to_string(p) + " lands inside a pair", doc, a);
            }
        }
        return std::nullopt;
    });
    if (found) { ADD_FAILURE() << test::describe(*found); }
}

TEST(DeltaProperties, InvertUndoes) {
    auto found = findCounterexample(kSeeds, kMaxSize, [](int seed, int size) -> std::optional<std::string> {
        gen::Rng rng(seed);
        const Delta doc = gen::randomDocument(rng, size);
        const Delta a = gen::randomChange(rng, doc, size);
        // invert gets doc as it was before the change, and its result applies to the document
        // after it.
        const Delta undone = compose(compose(doc, a), invert(a, doc));
        if (!(undone == doc)) return fails("undo gives " + dumpOps(undone), doc, a);
        return std::nullopt;
    });
    if (found) { ADD_FAILURE() << test::describe(*found); }
}

TEST(DeltaProperties, ApplyingInPlaceMatchesComposeAndInvert) {
    // The editor's per-keystroke path rebuilds only the operations around a
    // change: it must give exactly the document (in normal form) and the
    // inverse that the whole-document compose and invert give.
    auto found = findCounterexample(kSeeds, kMaxSize, [](int seed, int size) -> std::optional<std::string> {
        gen::Rng rng(seed);
        const Delta doc = gen::randomDocument(rng, size);
        const Delta change = gen::randomChange(rng, doc, size);
        // applyLocally changes its argument, so it works on a copy and doc stays available for
        // comparison.
        Delta inPlace = doc;
        const auto inverse = applyLocally(inPlace, change);
        if (!inverse) return fails("refused a change that fits", doc, change);
        // Two comparisons, because equality of deltas and equality of the written JSON are
        // separate promises, and both have to hold.
        if (!(inPlace == compose(doc, change)) || dumpOps(inPlace) != dumpOps(compose(doc, change)))
            return fails("document differs: " + dumpOps(inPlace), doc, change);
        if (!(compose(inPlace, *inverse) == doc)) return fails("inverse does not undo: " + dumpOps(*inverse), doc, change);
        return std::nullopt;
    });
    if (found) { ADD_FAILURE() << test::describe(*found); }
}

TEST(DeltaProperties, KeystrokesIntoALongRunMatchComposeAndLeaveItInPieces) {
    // A plain note is one long run. Applied in place, a keystroke rebuilds
    // only a piece of it and its neighbours and leaves the run in pieces:
    // the same document by comparison and as JSON, every piece short, no
    // character cut in two.
    auto found = findCounterexample(120, 30, [](int seed, int size) -> std::optional<std::string> {
        // Size is the number of keystrokes here, not the size of the document, which is always
        // above 12000 units at the start.
        gen::Rng rng(seed);
        QString run;
        while (run.size() < 12000) run += gen::randomText(rng, 8);
        Delta doc;
        // If unit 4999 is the first half of an emoji, a cut at 5000 would separate the halves, so
        // the cut moves one back.
        const qsizetype cut = run.at(4999).isHighSurrogate() ? 4999 : 5000;
        // The bold word divides the text into runs of about 5000 and at least 7000 units, so both
        // start above the 4096 limit tested below.
        doc.insert(run.left(cut)).insert(QStringLiteral("bold"), Json{{"bold", true}}).insert(run.mid(cut));
        doc.insert(QStringLiteral("\n"));
        // Carried from step to step, so later keystrokes meet a run that is already in pieces. doc
        // goes through the same changes by whole-document compose and serves as the reference.
        Delta inPlace = doc;
        for (int step = 0; step < size; ++step) {
            const std::vector<qint64> starts = gen::codePointStarts(doc);
            // The last entry, the end of the document, is left out, so there is at least one code
            // point to delete or format.
            const size_t at = size_t(gen::pick(rng, int(starts.size()) - 1));
            // One to three code points, held back at the end of the document.
            const size_t to = std::min(starts.size() - 1, at + 1 + size_t(gen::pick(rng, 3)));
            Delta change;
            change.retain(starts[at]);
            switch (gen::pick(rng, 3)) {
            case 0: change.insert(gen::randomText(rng, 2), gen::randomAttributes(rng, false)); break;
            case 1: change.remove(starts[to] - starts[at]); break;
            default: change.retain(starts[to] - starts[at], gen::randomAttributes(rng, true)); break;
            }
            if (change.chop().empty()) continue;  // a plain retain changes nothing
            // Kept for the undo check, since applyLocally overwrites inPlace.
            const Delta before = inPlace;
            const auto inverse = applyLocally(inPlace, change);
            if (!inverse) return fails("refused a change that fits", before, change);
            doc = compose(doc, change);
            if (!(inPlace == doc) || dumpOps(inPlace) != dumpOps(doc))
                return fails("document differs: " + dumpOps(inPlace), before, change);
            if (!(compose(inPlace, *inverse) == before)) return fails("inverse does not undo", before, change);
            if (!gen::documentIntact(inPlace)) return fails("a piece cuts a character in two", before, change);
            // The piece at the keystroke: the next one there copies that much.
            qint64 offset = 0;
            for (const DeltaOp& op : inPlace.ops()) {
                // The first operation that ends after the keystroke's position is the one that
                // contains it. A position exactly at the end of a piece belongs to the next one.
                if (offset + op.length() > starts[at]) {
                    // An edit at 100 in the first run of 5000 must therefore have divided that
                    // run. Only this piece is measured at each step.
                    if (op.length() > 4096)
                        return fails("a run of " + std::to_string(op.length()) + " left whole", before, change);
                    break;
                }
                offset += op.length();
            }
        }
        return std::nullopt;
    });
    if (found) { ADD_FAILURE() << test::describe(*found); }
}

TEST(DeltaProperties, JsonRoundTrip) {
    auto found = findCounterexample(kSeeds, kMaxSize, [](int seed, int size) -> std::optional<std::string> {
        gen::Rng rng(seed);
        const Delta doc = gen::randomDocument(rng, size);
        const Delta a = gen::randomChange(rng, doc, size);
        // Goes through actual text and not just the JSON value. The change is used rather than the
        // document, since it can hold retains, deletes and null attributes as well as inserts.
        const auto back = deltaFromJson(Json::parse(deltaToJson(a).dump()));
        if (!back || !(*back == a)) return fails("round trip changed it", doc, a);
        return std::nullopt;
    });
    if (found) { ADD_FAILURE() << test::describe(*found); }
}

// The runner itself: a planted fault is found and shrunk to its smallest case.
TEST(DeltaProperties, RunnerShrinksToTheSmallestFailingCase) {
    auto found = findCounterexample(200, 10, [](int seed, int size) -> std::optional<std::string> {
        // Fails for seeds 3, 10, 17 and so on, but only from size 4 up. The smallest failing case
        // is therefore size 4 with seed 3, and a runner that reported the first failure without
        // shrinking it could name a larger one.
        if (size >= 4 && seed % 7 == 3) return "planted";
        return std::nullopt;
    });
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->size, 4);
    EXPECT_EQ(found->seed, 3);
}

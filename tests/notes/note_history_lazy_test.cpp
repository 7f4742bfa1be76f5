// The undo history applies remote edits to its entries only when an entry is
// needed. Over random sessions of typing, remote edits, undo and redo it must
// give exactly what rewriting every entry at once gives (the model below).
#include "delta_gen.h"
#include "notes/delta/delta_algebra.h"
#include "notes/delta/delta_json.h"
#include "notes/edit/local_edit.h"
#include "notes/edit/note_history.h"
#include "property.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::notes::Delta;

namespace {

// Every remote edit rewrites the whole history at once.
class EagerHistory {
public:
    void record(const Delta& change, const Delta& before, qint64 now) {
        redo_.clear();
        Delta undo = notes::invert(change, before), redo = change;
        // A change soon after the last one joins the newest entry that still undoes something.
        if (last_ >= 0 && now - last_ < notes::NoteHistory::kMergeMs)
            while (!undo_.empty() && undo_.back().first.empty()) undo_.pop_back();
        if (last_ >= 0 && now - last_ < notes::NoteHistory::kMergeMs && !undo_.empty()) {
            undo = notes::compose(undo, undo_.back().first);
            redo = notes::compose(undo_.back().second, redo);
            undo_.pop_back();
        } else {
            last_ = now;
        }
        undo_.push_back({undo, redo});
    }
    void transform(const Delta& remote) {
        rewrite(undo_, remote);
        rewrite(redo_, remote);
    }
    std::optional<Delta> undo() { return move(undo_, redo_, true); }
    std::optional<Delta> redo() { return move(redo_, undo_, false); }

private:
    using Stack = std::vector<std::pair<Delta, Delta>>;
    static void rewrite(Stack& stack, Delta remote) {
        for (size_t i = stack.size(); i-- > 0;) {
            auto& [undo, redo] = stack[i];
            Delta u = notes::transform(remote, undo, true);
            Delta r = notes::transform(remote, redo, true);
            remote = notes::transform(undo, remote, false);
            undo = u;
            redo = r;
            if (undo.empty()) stack.erase(stack.begin() + qsizetype(i));
        }
    }
    std::optional<Delta> move(Stack& from, Stack& to, bool isUndo) {
        // An entry whose edits cancelled out (typed and deleted within a merge) is skipped.
        while (!from.empty() && from.back().first.empty()) from.pop_back();
        if (from.empty()) return std::nullopt;
        auto e = from.back();
        from.pop_back();
        to.push_back(e);
        last_ = -1;
        return isUndo ? e.first : e.second;
    }
    Stack undo_, redo_;
    qint64 last_ = -1;
};

std::string text(const std::optional<Delta>& d) { return d ? notes::deltaToJson(*d).dump() : "none"; }

}  // namespace

TEST(NoteHistoryLazy, GivesWhatRewritingEveryEntryAtOnceGives) {
    auto found = test::findCounterexample(200, 12, [](int seed, int size) -> std::optional<std::string> {
        notes::gen::Rng rng(seed);
        Delta doc = notes::gen::randomDocument(rng, size);
        notes::NoteHistory lazy;
        EagerHistory eager;
        qint64 now = 0;
        for (int step = 0; step < 40 + size * 10; ++step) {
            const int what = notes::gen::pick(rng, 10);
            std::optional<Delta> a, b;
            if (what < 4) {
                const Delta change = notes::gen::randomChange(rng, doc, size);
                if (change.empty()) continue;
                now += notes::gen::pick(rng, 2) ? 300 : 3000;  // merged or an entry of its own
                lazy.record(change, doc, now);
                eager.record(change, doc, now);
                doc = notes::compose(doc, change);
                continue;
            }
            if (what < 7) {
                const Delta remote = notes::gen::randomChange(rng, doc, size);
                if (remote.empty()) continue;
                lazy.transform(remote);
                eager.transform(remote);
                doc = notes::compose(doc, remote);
                continue;
            }
            // Asking whether there is anything to undo brings the top up to date early.
            if (what == 7) (void)lazy.canUndo();
            const bool isUndo = what != 9;
            a = isUndo ? lazy.undo() : lazy.redo();
            b = isUndo ? eager.undo() : eager.redo();
            if (text(a) != text(b))
                return "step " + std::to_string(step) + (isUndo ? " undo: " : " redo: ") + text(a) + " vs " + text(b);
            if (a) doc = notes::compose(doc, *a);
        }
        return std::nullopt;
    });
    EXPECT_FALSE(found) << (found ? test::describe(*found) : "");
}

// Keystrokes next to each other (typing, backspace, delete forward, typing
// that deletes all it typed) grow their entry in place; the entries must be
// what composing them gives, through undo and redo, with the caret jumping
// away now and then and remote edits between.
TEST(NoteHistoryLazy, TypingThatJoinsAnEntryGivesWhatComposingGives) {
    auto found = test::findCounterexample(200, 12, [](int seed, int size) -> std::optional<std::string> {
        notes::gen::Rng rng(seed);
        Delta doc = notes::gen::randomDocument(rng, size);
        notes::NoteHistory lazy;
        EagerHistory eager;
        qint64 now = 0;
        size_t caret = 0;  // an index into the document's code point starts
        for (int step = 0; step < 40 + size * 20; ++step) {
            const std::vector<qint64> starts = notes::gen::codePointStarts(doc);
            if (starts.size() < 2) break;  // a remote edit deleted everything
            caret = std::min(caret, starts.size() - 2);  // before the last line break
            now += notes::gen::pick(rng, 8) == 0 ? 1500 : 120;
            const int what = notes::gen::pick(rng, 12);
            Delta change;
            if (what == 0) {
                caret = size_t(notes::gen::pick(rng, int(starts.size()) - 1));
                continue;
            } else if (what == 1) {
                const Delta remote = notes::gen::randomChange(rng, doc, size);
                if (remote.empty()) continue;
                lazy.transform(remote);
                eager.transform(remote);
                doc = notes::compose(doc, remote);
                continue;
            } else if (what < 5) {
                if (caret == 0) continue;
                change.retain(starts[caret - 1]).remove(starts[caret] - starts[caret - 1]);
                --caret;
            } else if (what == 5) {
                if (caret + 2 >= starts.size()) continue;
                change.retain(starts[caret]).remove(starts[caret + 1] - starts[caret]);
            } else {
                const QString typed = notes::gen::randomText(rng, 1);
                change.retain(starts[caret]).insert(typed, notes::gen::pick(rng, 6) == 0 ? notes::gen::randomAttributes(rng, false) : Json());
                caret += size_t(notes::gen::codePointStarts(Delta().insert(typed)).size() - 1);
            }
            const Delta before = doc;
            notes::recordLocalEdit(doc, lazy, change, now);
            eager.record(change, before, now);
            if (!(doc == notes::compose(before, change))) return "step " + std::to_string(step) + ": the document differs";
        }
        for (const bool isUndo : {true, false}) {
            for (;;) {
                const auto a = isUndo ? lazy.undo() : lazy.redo();
                const auto b = isUndo ? eager.undo() : eager.redo();
                if (text(a) != text(b)) return std::string(isUndo ? "undo: " : "redo: ") + text(a) + " vs " + text(b);
                if (!a) break;
                doc = notes::compose(doc, *a);
            }
        }
        return std::nullopt;
    });
    EXPECT_FALSE(found) << (found ? test::describe(*found) : "");
}

// Remote edits piling up on one entry are kept in bounded form and still undo
// this user's text alone.
TEST(NoteHistoryLazy, ManyRemoteEditsStillUndoOnlyOwnText) {
    notes::NoteHistory h;
    Delta doc = Delta().insert("\n");
    const Delta mine = Delta().insert("mine");
    h.record(mine, doc, 0);
    doc = notes::compose(doc, mine);
    const int edits = int(notes::NoteHistory::kMaxWaiting) * 3;
    for (int i = 0; i < edits; ++i) {
        // Before and after this user's text, by turns.
        const Delta remote = i % 2 ? Delta().insert("r") : Delta().retain(doc.length() - 1).insert("r");
        h.transform(remote);
        doc = notes::compose(doc, remote);
    }
    const auto undo = h.undo();
    ASSERT_TRUE(undo);
    doc = notes::compose(doc, *undo);
    QString plain;
    for (const auto& op : doc.ops()) plain += op.text;
    EXPECT_EQ(plain, QString(edits, QChar('r')) + "\n");
    EXPECT_FALSE(h.canUndo());
}

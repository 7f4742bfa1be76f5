/*
 * Keeps this user's changes as entries holding an undo and a redo delta, on one stack for each
 * direction. Recording either merges into the top undo entry or pushes a new one; undo and redo
 * move an entry across and return the delta to apply. Remote changes queue on the top of both
 * stacks, and an entry must be settled before its deltas are used, which is why recording, undo
 * and redo go through settleTop first.
 */
#include "notes/edit/note_history.h"

#include "notes/delta/delta_algebra.h"

namespace fenk::notes {

namespace {

// A change of one place: its plain lead (0 when none) and the index of its
// one text insert or delete.
struct OnePlace {
    qint64 at = 0;
    size_t index = 0;
};

// Retain 5 then insert "a" gives at 5 and index 1; a bare insert gives 0 and 0. An empty delta
// fails the size test before any operation is read.
std::optional<OnePlace> onePlace(const Delta& d) {
    const auto& ops = d.ops();
    OnePlace out;
    if (!ops.empty() && ops[0].isRetain()) {
        // A retain with attributes formats the text it covers, so it is a change of its own and
        // not a lead.
        if (!ops[0].attributes.is_null()) return std::nullopt;
        out.at = ops[0].count;
        out.index = 1;
    }
    if (out.index + 1 != ops.size() || ops[out.index].isRetain() || ops[out.index].isEmbed()) return std::nullopt;
    return out;
}

// Moves a change's lead back to at (never forward).
void setLead(Delta& d, const OnePlace& place, qint64 at) {
    // A delta without a retain has a lead of 0, and at is never larger, so it returns here and the
    // lines below can rely on operation 0 being the retain.
    if (at == place.at) return;
    if (at == 0) d.replaceOps(0, 1, {});
    else d.setCount(0, at);
}

// Keystrokes of one entry touch each other (typing, backspacing): its undo
// and redo grow in place instead of being composed anew. Each returns false,
// changing nothing, for any other pair.

// a = a then b.
bool growAfter(Delta& a, const Delta& b) {
    const auto x = onePlace(a);
    const auto y = x ? onePlace(b) : std::nullopt;
    if (!y) return false;
    const DeltaOp& first = a.ops()[x->index];
    const DeltaOp& second = b.ops()[y->index];
    if (first.isInsert()) {
        const qint64 into = y->at - x->at;
        const qint64 length = first.text.size();
        if (into < 0 || into > length) return false;
        if (second.isInsert()) {
            if (!sameAttributes(first.attributes, second.attributes)) return false;
            // Insert "ab" at 5 followed by insert "c" at 7 gives into = 2 and the text "abc".
            a.editText(x->index, into, 0, second.text);
            return true;
        }
        if (into + second.count > length) return false;
        // Deleting all that was typed leaves an empty delta, not an insert of empty text.
        if (second.count == length) a = Delta();
        else a.editText(x->index, into, second.count, {});
        return true;
    }
    // Deletes join when both start at one place, or when the second ends where the first began: 1
    // at 5, then 1 at 4, becomes 2 at 4.
    if (!second.isDelete() || (y->at != x->at && y->at + second.count != x->at)) return false;
    // The count goes first: setLead may remove the lead, which shifts the index.
    a.setCount(x->index, first.count + second.count);
    setLead(a, *x, std::min(x->at, y->at));
    return true;
}

// b = a then b.
bool growBefore(const Delta& a, Delta& b) {
    const auto x = onePlace(a);
    const auto y = x ? onePlace(b) : std::nullopt;
    if (!y) return false;
    const DeltaOp& first = a.ops()[x->index];
    const DeltaOp& second = b.ops()[y->index];
    if (first.isInsert()) {
        const qint64 into = y->at - x->at;
        if (!second.isInsert() || into < 0 || into > first.text.size() ||
            !sameAttributes(first.attributes, second.attributes))
            return false;
        // Backspacing "c" at 2 and then "b" at 1 gives a = insert "b" at 1 and b = insert "c" at
        // 2. With into = 1, "b" goes in front, and the result is "bc" at 1.
        b.editText(y->index, 0, 0, first.text.left(into));
        b.editText(y->index, b.ops()[y->index].text.size(), 0, first.text.mid(into));
        setLead(b, *y, x->at);
        return true;
    }
    if (!second.isDelete() || (y->at != x->at && y->at + second.count != x->at)) return false;
    b.setCount(y->index, first.count + second.count);
    setLead(b, *y, std::min(x->at, y->at));
    return true;
}

}  // namespace

void NoteHistory::record(const Delta& change, const Delta& before, qint64 nowMs) {
    if (change.empty()) return;
    recordInverse(change, invert(change, before), nowMs);
}

void NoteHistory::recordInverse(const Delta& change, Delta undoDelta, qint64 nowMs) {
    if (change.empty()) return;
    redo_.clear();
    // The time is set when an entry starts, not on a merge: changes at 0 and 600 ms share an
    // entry, one at 1100 ms starts the next. Settling first matters because the new change was
    // made after the waiting remote ones.
    if (lastRecorded_ >= 0 && nowMs - lastRecorded_ < kMergeMs && settleTop(undo_)) {
        Entry& last = undo_.back();
        // Undo takes back the newest change first, redo replays the oldest first, hence the
        // opposite orders.
        if (!growBefore(undoDelta, last.undo)) last.undo = compose(undoDelta, last.undo);
        if (!growAfter(last.redo, change)) last.redo = compose(last.redo, change);
        return;
    }
    lastRecorded_ = nowMs;
    undo_.push_back({std::move(undoDelta), change, {}});
    if (undo_.size() > kMaxEntries) undo_.pop_front();
}

void NoteHistory::settle(Stack& stack, size_t i) {
    Entry& e = stack[i];
    if (e.waiting.empty()) return;
    std::vector<Delta> below;
    below.reserve(e.waiting.size());
    for (Delta& remote : e.waiting) {
        // An entry with nothing left to undo is dropped: later changes pass it unchanged.
        if (e.undo.empty()) {
            below.push_back(std::move(remote));
            continue;
        }
        Delta undo = notes::transform(remote, e.undo, true);
        Delta redo = notes::transform(remote, e.redo, true);
        // Gives the remote change as it reads once this entry is undone, the state the entry
        // beneath applies to. It needs the old undo, so e.undo is replaced afterwards.
        below.push_back(notes::transform(e.undo, remote, false));
        e.undo = std::move(undo);
        e.redo = std::move(redo);
    }
    e.waiting.clear();
    if (i == 0) return;
    std::vector<Delta>& next = stack[i - 1].waiting;
    for (Delta& d : below)
        if (!d.empty()) next.push_back(std::move(d));
    if (next.size() > kMaxWaiting) {
        Delta all = std::move(next.front());
        for (size_t k = 1; k < next.size(); ++k) all = compose(all, next[k]);
        next.clear();
        next.push_back(std::move(all));
    }
}

bool NoteHistory::settleTop(Stack& stack) {
    while (!stack.empty()) {
        settle(stack, stack.size() - 1);
        if (!stack.back().undo.empty()) return true;
        // Nothing is lost by dropping the entry: settle has already handed its remote changes
        // down.
        stack.pop_back();
    }
    return false;
}

void NoteHistory::wait(Stack& stack, const Delta& remote) {
    if (stack.empty()) return;
    std::vector<Delta>& top = stack.back().waiting;
    top.push_back(remote);
    if (top.size() > kMaxWaiting) settle(stack, stack.size() - 1);
}

void NoteHistory::transform(const Delta& remote) {
    if (remote.empty()) return;
    wait(undo_, remote);
    wait(redo_, remote);
}

std::optional<Delta> NoteHistory::undo() {
    if (!settleTop(undo_)) return std::nullopt;
    Entry e = std::move(undo_.back());
    undo_.pop_back();
    // The entry moves whole, since redo needs its other delta. The caller must not record the
    // returned change, as that would clear the redo stack.
    redo_.push_back(e);
    // Keeps the next change from merging into the older entry now on top.
    cut();
    return e.undo;
}

std::optional<Delta> NoteHistory::redo() {
    if (!settleTop(redo_)) return std::nullopt;
    Entry e = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(e);
    cut();
    return e.redo;
}

void NoteHistory::clear() {
    undo_.clear();
    redo_.clear();
    cut();
}

}  // namespace fenk::notes

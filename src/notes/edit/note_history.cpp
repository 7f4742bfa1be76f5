#include "notes/edit/note_history.h"

#include "notes/delta/delta_algebra.h"

namespace fenk::notes {

void NoteHistory::record(const Delta& change, const Delta& before, qint64 nowMs) {
    if (change.empty()) return;
    recordInverse(change, invert(change, before), nowMs);
}

void NoteHistory::recordInverse(const Delta& change, Delta undoDelta, qint64 nowMs) {
    if (change.empty()) return;
    redo_.clear();
    Delta redoDelta = change;
    if (lastRecorded_ >= 0 && nowMs - lastRecorded_ < kMergeMs && settleTop(undo_)) {
        Entry last = std::move(undo_.back());
        undo_.pop_back();
        undoDelta = compose(undoDelta, last.undo);
        redoDelta = compose(last.redo, redoDelta);
    } else {
        lastRecorded_ = nowMs;
    }
    undo_.push_back({std::move(undoDelta), std::move(redoDelta), {}});
    if (undo_.size() > kMaxEntries) undo_.erase(undo_.begin());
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
    redo_.push_back(e);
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

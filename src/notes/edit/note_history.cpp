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
    if (lastRecorded_ >= 0 && nowMs - lastRecorded_ < kMergeMs && !undo_.empty()) {
        Entry last = std::move(undo_.back());
        undo_.pop_back();
        undoDelta = compose(undoDelta, last.undo);
        redoDelta = compose(last.redo, redoDelta);
    } else {
        lastRecorded_ = nowMs;
    }
    undo_.push_back({std::move(undoDelta), std::move(redoDelta)});
    if (undo_.size() > kMaxEntries) undo_.erase(undo_.begin());
}

void NoteHistory::transformStack(std::vector<Entry>& stack, Delta remote) {
    for (size_t i = stack.size(); i-- > 0;) {
        Entry& e = stack[i];
        Delta undo = notes::transform(remote, e.undo, true);
        Delta redo = notes::transform(remote, e.redo, true);
        remote = notes::transform(e.undo, remote, false);
        e.undo = std::move(undo);
        e.redo = std::move(redo);
        if (e.undo.empty()) stack.erase(stack.begin() + qsizetype(i));
    }
}

void NoteHistory::transform(const Delta& remote) {
    if (remote.empty()) return;
    transformStack(undo_, remote);
    transformStack(redo_, remote);
}

std::optional<Delta> NoteHistory::undo() {
    if (undo_.empty()) return std::nullopt;
    Entry e = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(e);
    cut();
    return e.undo;
}

std::optional<Delta> NoteHistory::redo() {
    if (redo_.empty()) return std::nullopt;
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

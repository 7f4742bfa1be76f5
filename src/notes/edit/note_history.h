#pragma once
// The editor's own undo history. Qt's would undo other people's text: here
// every entry is this user's change and its inverse, and each remote
// operation rewrites the entries so they apply after it. Changes made within
// a second of each other form one entry.
//
// The rewriting is lazy: a remote operation waits on the top entry and moves
// down one entry each time the entry above it is brought up to date (on undo,
// redo, a merge, or asking whether there is anything to undo). A remote
// operation thus costs nothing per entry when it arrives, and the result is
// the same as rewriting the whole history at once.
#include "notes/delta/delta.h"

#include <deque>
#include <optional>
#include <vector>

namespace fenk::notes {

class NoteHistory {
public:
    static constexpr size_t kMaxEntries = 500;
    static constexpr qint64 kMergeMs = 1000;
    // Remote operations waiting on one entry beyond this are composed into one.
    static constexpr size_t kMaxWaiting = 256;

    // A change of this user, made to the document before, at time nowMs.
    void record(const Delta& change, const Delta& before, qint64 nowMs);
    // The same with the change's inverse already known.
    void recordInverse(const Delta& change, Delta inverse, qint64 nowMs);
    // The next record starts an entry of its own.
    void cut() { lastRecorded_ = -1; }
    // Another client's change to the current document.
    void transform(const Delta& remote);
    // The change to apply for undo (redo); it is moved to the other stack.
    std::optional<Delta> undo();
    std::optional<Delta> redo();
    void clear();

    bool canUndo() const { return settleTop(undo_); }
    bool canRedo() const { return settleTop(redo_); }
    // Entries kept (some may turn out empty once brought up to date).
    size_t size() const { return undo_.size(); }

private:
    struct Entry {
        Delta undo{};
        Delta redo{};
        // Remote changes not yet applied to this entry, oldest first.
        std::vector<Delta> waiting{};
    };
    // The oldest entry leaves from the front once the history is full.
    using Stack = std::deque<Entry>;
    // Brings entry i up to date; what its remote changes become beneath it
    // waits on entry i - 1.
    static void settle(Stack& stack, size_t i);
    // Settles the top, dropping entries left with nothing to undo; false when none is left.
    static bool settleTop(Stack& stack);
    static void wait(Stack& stack, const Delta& remote);

    // Settling changes no entry's meaning, only when the work is done.
    mutable Stack undo_;
    mutable Stack redo_;
    qint64 lastRecorded_ = -1;
};

}  // namespace fenk::notes

#pragma once
// The editor's own undo history. Qt's would undo other people's text: here
// every entry is this user's change and its inverse, and each remote
// operation rewrites the entries so they apply after it. Changes made within
// a second of each other form one entry.
#include "notes/delta/delta.h"

#include <optional>
#include <vector>

namespace fenk::notes {

class NoteHistory {
public:
    static constexpr size_t kMaxEntries = 500;
    static constexpr qint64 kMergeMs = 1000;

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

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    size_t size() const { return undo_.size(); }

private:
    struct Entry {
        Delta undo{};
        Delta redo{};
    };
    static void transformStack(std::vector<Entry>& stack, Delta remote);

    std::vector<Entry> undo_;
    std::vector<Entry> redo_;
    qint64 lastRecorded_ = -1;
};

}  // namespace fenk::notes

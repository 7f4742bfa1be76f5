#pragma once
// What a list derives from each of its records, kept from one hand-over of
// the list to the next by record revision: a record whose revision was seen
// in the previous list takes its value again, and only the others are
// derived. The walk follows the previous list in order, so a list of
// thousands in which a few records changed, moved or left is matched in one
// pass over the revisions, never over the records' JSON; only records found
// out of order make it index the previous list once.
//
//   RecordMemo<bool> hidden;
//   hidden.update(rows, [&](const ImConversation& c) { return isHidden(c); });
//   for (size_t i = 0; i < rows.size(); ++i) if (!hidden.at(i)) ...
#include "imsdk/im_record.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace fenk::imsdk {

template <typename Value>
class RecordMemo {
public:
    // How far ahead in the previous list a record is looked for before the
    // list is indexed: records dropped since (hidden, moved up, deleted).
    static constexpr size_t kLookAhead = 4;

    // rows: a vector of records or of pointers to records, in list order.
    // derive(record) gives a record's value; it is called for the records
    // not in the previous list, in list order.
    template <typename Rows, typename Derive>
    void update(const Rows& rows, Derive&& derive) {
        std::vector<uint64_t> revisions;
        std::vector<Value> values;
        revisions.reserve(rows.size());
        values.reserve(rows.size());
        std::unordered_map<uint64_t, size_t> indexed;  // revision -> place in the previous list
        const size_t count = revisions_.size();
        size_t old = 0;  // where the previous list is read next
        for (size_t i = 0; i < rows.size(); ++i) {
            const uint64_t revision = recordOf(rows[i]).revision();
            const uint64_t next = i + 1 < rows.size() ? recordOf(rows[i + 1]).revision() : 0;
            size_t match = kNone;
            bool skip = false;  // the record stands where the old one stood
            if (old < count && revisions_[old] == revision) {
                match = old;
            } else if (old < count && next == revisions_[old]) {
                // Put in before the old one (a chat moved up or new): derived.
            } else if (old + 1 < count && next == revisions_[old + 1]) {
                skip = true;  // changed in place
            } else {
                match = find(revision, old + 1);
                if (match == kNone) {
                    if (indexed.empty() && count > 0) {
                        indexed.reserve(count);
                        for (size_t at = 0; at < count; ++at) indexed.emplace(revisions_[at], at);
                    }
                    const auto it = indexed.find(revision);
                    if (it != indexed.end()) match = it->second;
                }
            }
            if (match != kNone) {
                values.push_back(values_[match]);
                old = match + 1;
            } else {
                values.push_back(derive(static_cast<const RecordOf<Rows>&>(recordOf(rows[i]))));
                ++derived_;
                if (skip) ++old;
            }
            revisions.push_back(revision);
        }
        revisions_ = std::move(revisions);
        values_ = std::move(values);
    }

    const Value& at(size_t row) const { return values_[row]; }
    const std::vector<Value>& values() const { return values_; }
    size_t size() const { return values_.size(); }
    // Forgets every value: the next update derives every record again (the
    // rules the values come from changed).
    void clear() {
        revisions_.clear();
        values_.clear();
    }
    // How many values were derived since the memo was made (tests, benchmarks).
    size_t derived() const { return derived_; }

private:
    static constexpr size_t kNone = size_t(-1);

    template <typename Row>
    static const ImRecord& recordOf(const Row& row) {
        if constexpr (std::is_pointer_v<Row>)
            return *row;
        else
            return row;
    }
    template <typename Rows>
    using RecordOf = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<typename Rows::value_type>>>;

    size_t find(uint64_t revision, size_t from) const {
        const size_t end = std::min(revisions_.size(), from + kLookAhead);
        for (size_t at = from; at < end; ++at)
            if (revisions_[at] == revision) return at;
        return kNone;
    }

    std::vector<uint64_t> revisions_;
    std::vector<Value> values_;
    size_t derived_ = 0;
};

}  // namespace fenk::imsdk

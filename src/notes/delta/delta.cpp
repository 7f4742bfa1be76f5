/*
 * Builds, measures and compares lists of insert, retain and delete operations. The builder methods
 * all end in push, which keeps the list compact: empty operations are dropped, matching neighbours
 * merged, and an insert is placed before an adjacent delete. replaceOps and editText change the
 * list directly without that clean-up, so their callers answer for the result. Equality therefore
 * looks at content and not at how it is cut into operations.
 */
#include "notes/delta/delta.h"

#include <QStringView>

#include <algorithm>

namespace fenk::notes {

namespace {

// Makes null the one stored form of "no attributes"; chop depends on this when it tests is_null().
Json cleanAttributes(Json attributes) {
    if (!attributes.is_object() || attributes.empty()) return Json();
    return attributes;
}

}  // namespace

// Null, {} and anything that is not an object all count as no attributes. Since the sizes are
// compared first, looking up a's keys in b is enough to rule out extra keys on either side.
bool sameAttributes(const Json& a, const Json& b) {
    const bool aEmpty = !a.is_object() || a.empty();
    const bool bEmpty = !b.is_object() || b.empty();
    if (aEmpty || bEmpty) return aEmpty == bEmpty;
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !(*other == it.value())) return false;
    }
    return true;
}

bool sameOp(const DeltaOp& a, const DeltaOp& b) {
    return a.kind == b.kind && a.count == b.count && a.text == b.text && a.embed == b.embed &&
           sameAttributes(a.attributes, b.attributes);
}

Delta& Delta::insert(const QString& text, Json attributes) {
    DeltaOp op;
    op.kind = DeltaOp::Kind::Insert;
    op.text = text;
    op.attributes = std::move(attributes);
    return push(std::move(op));
}

Delta& Delta::insertEmbed(Json embed, Json attributes) {
    DeltaOp op;
    op.kind = DeltaOp::Kind::Insert;
    op.embed = std::move(embed);
    op.attributes = std::move(attributes);
    return push(std::move(op));
}

Delta& Delta::retain(qint64 n, Json attributes) {
    DeltaOp op;
    op.kind = DeltaOp::Kind::Retain;
    op.count = n;
    op.attributes = std::move(attributes);
    return push(std::move(op));
}

Delta& Delta::remove(qint64 n) {
    DeltaOp op;
    op.kind = DeltaOp::Kind::Delete;
    op.count = n;
    return push(std::move(op));
}

void Delta::replaceOps(size_t from, size_t to, std::vector<DeltaOp> middle) {
    // The end is clamped to the list first and the start then to the end, so out-of-range
    // arguments still form a valid range.
    to = std::min(to, ops_.size());
    from = std::min(from, to);
    // Overwritten in place, the tail moved once and only by the difference:
    // a document of many pieces is not shifted twice per keystroke.
    const size_t same = std::min(to - from, middle.size());
    std::move(middle.begin(), middle.begin() + qsizetype(same), ops_.begin() + qsizetype(from));
    if (middle.size() > same)
        ops_.insert(ops_.begin() + qsizetype(from + same), std::make_move_iterator(middle.begin() + qsizetype(same)),
                    std::make_move_iterator(middle.end()));
    else
        ops_.erase(ops_.begin() + qsizetype(from + same), ops_.begin() + qsizetype(to));
}

// The index is not checked and must name an existing text insert. Removal comes first, so the new
// text lands at the same position: "abcd" with at 1, removed 2 and "X" becomes "aXd".
void Delta::editText(size_t index, qsizetype at, qsizetype removed, const QString& inserted) {
    QString& text = ops_[index].text;
    if (removed > 0) text.remove(at, removed);
    if (!inserted.isEmpty()) text.insert(at, inserted);
}

Delta& Delta::push(DeltaOp op) {
    // Zero and negative lengths are ignored, so callers may pass a computed count without testing
    // it.
    if (op.length() <= 0) return *this;
    if (op.isDelete()) {
        op.attributes = Json();
    } else {
        op.attributes = cleanAttributes(std::move(op.attributes));
    }
    if (op.isInsert() && op.embed.is_null() && op.text.isEmpty()) return *this;
    // Most changes are a few operations (a keystroke is two): one allocation.
    if (ops_.capacity() == 0) ops_.reserve(4);
    size_t index = ops_.size();
    if (index > 0) {
        DeltaOp* last = &ops_[index - 1];
        if (op.isDelete() && last->isDelete()) {
            last->count += op.count;
            return *this;
        }
        // An insert next to a delete goes first: both orders mean the same.
        if (last->isDelete() && op.isInsert()) {
            // Stepping back over the delete lets the insert merge with the text before it: insert
            // "a", delete 2, followed by insert "b" becomes insert "ab", delete 2.
            --index;
            if (index == 0) {
                ops_.insert(ops_.begin(), std::move(op));
                return *this;
            }
            last = &ops_[index - 1];
        }
        if (sameAttributes(op.attributes, last->attributes)) {
            // Embeds are never merged, even when they are equal, as each is an object of its own.
            if (op.isInsert() && last->isInsert() && op.embed.is_null() && last->embed.is_null()) {
                last->text += op.text;
                return *this;
            }
            if (op.isRetain() && last->isRetain()) {
                last->count += op.count;
                return *this;
            }
        }
    }
    // The index is below the size only if the insert was moved in front of a trailing delete.
    if (index == ops_.size()) ops_.push_back(std::move(op));
    else ops_.insert(ops_.begin() + qsizetype(index), std::move(op));
    return *this;
}

Delta& Delta::chop() {
    // A plain retain at the end changes nothing and can go; one with attributes formats text and
    // must stay. One check is enough because push merges neighbouring plain retains.
    if (!ops_.empty() && ops_.back().isRetain() && ops_.back().attributes.is_null()) ops_.pop_back();
    return *this;
}

// Sums every operation, deletes included, so it is the size of the resulting text only for a
// document. For retain 3, insert "ab", delete 5 this gives 10, baseLength 8 and changeLength -3.
qint64 Delta::length() const {
    qint64 n = 0;
    for (const DeltaOp& op : ops_) n += op.length();
    return n;
}

// How much of the old document the change walks over; inserts use up none of it.
qint64 Delta::baseLength() const {
    qint64 n = 0;
    for (const DeltaOp& op : ops_)
        if (!op.isInsert()) n += op.count;
    return n;
}

qint64 Delta::changeLength() const {
    qint64 n = 0;
    for (const DeltaOp& op : ops_) {
        if (op.isInsert()) n += op.length();
        else if (op.isDelete()) n -= op.count;
    }
    return n;
}

// A delta without operations passes too.
bool Delta::isDocument() const {
    for (const DeltaOp& op : ops_)
        if (!op.isInsert()) return false;
    return true;
}

bool Delta::operator==(const Delta& other) const {
    // A long text run may be held as several inserts with the same
    // attributes (see applyLocally): compared by what they hold, not by how
    // they are cut.
    const std::vector<DeltaOp>& a = ops_;
    const std::vector<DeltaOp>& b = other.ops_;
    size_t i = 0, j = 0;
    qint64 atA = 0, atB = 0;  // how much of a[i] and b[j] is compared
    // Each pass first steps past used-up operations, then compares the stretch both sides share.
    // For "ab", "c" against "abc" that is 2 characters, then 1, after which both lists end
    // together.
    for (;;) {
        if (i < a.size() && atA == a[i].length()) {
            ++i;
            atA = 0;
            continue;
        }
        if (j < b.size() && atB == b[j].length()) {
            ++j;
            atB = 0;
            continue;
        }
        // Used-up operations are already skipped here, so if only one side has ended, the other
        // holds more content.
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        const DeltaOp& x = a[i];
        const DeltaOp& y = b[j];
        if (x.kind != y.kind || x.embed.is_null() != y.embed.is_null() || !sameAttributes(x.attributes, y.attributes))
            return false;
        if (!x.embed.is_null()) {
            if (!(x.embed == y.embed)) return false;
            // An embed counts as length 1 and is compared whole, never in part.
            atA = atB = 1;
            continue;
        }
        // For retains and deletes the matching stretch is all there is to compare; only inserts
        // have text to check.
        const qint64 n = std::min(x.length() - atA, y.length() - atB);
        if (x.isInsert() && QStringView(x.text).mid(atA, n) != QStringView(y.text).mid(atB, n)) return false;
        atA += n;
        atB += n;
    }
}

Delta emptyDocument() {
    Delta d;
    // Even an empty document holds one line break, so its length is 1 and not 0.
    d.insert(QStringLiteral("\n"));
    return d;
}

}  // namespace fenk::notes

#include "notes/delta/delta_algebra.h"

#include <algorithm>
#include <limits>

namespace fenk::notes {

namespace {

constexpr qint64 kEndless = std::numeric_limits<qint64>::max();
// The longest text piece applyLocally leaves in a document.
constexpr qsizetype kRunPiece = 2048;

// Walks a delta's operations, handing out pieces of a given length.
class OpCursor {
public:
    explicit OpCursor(const std::vector<DeltaOp>& ops) : ops_(ops) {}

    bool hasNext() const { return peekLength() < kEndless; }
    qint64 peekLength() const {
        return index_ < ops_.size() ? ops_[index_].length() - offset_ : kEndless;
    }
    DeltaOp::Kind peekKind() const {
        return index_ < ops_.size() ? ops_[index_].kind : DeltaOp::Kind::Retain;
    }
    const DeltaOp* peek() const { return index_ < ops_.size() ? &ops_[index_] : nullptr; }

    DeltaOp next(qint64 length = kEndless) {
        DeltaOp piece;
        if (index_ >= ops_.size()) {
            piece.kind = DeltaOp::Kind::Retain;
            piece.count = kEndless;
            return piece;
        }
        const DeltaOp& op = ops_[index_];
        const qint64 left = op.length() - offset_;
        const qint64 take = std::min(length, left);
        piece.kind = op.kind;
        piece.attributes = op.attributes;
        if (op.isInsert()) {
            if (op.embed.is_null()) {
                piece.text = (offset_ == 0 && take == left) ? op.text : op.text.mid(offset_, take);
            } else {
                piece.embed = op.embed;
            }
        } else {
            piece.count = take;
        }
        if (take == left) {
            ++index_;
            offset_ = 0;
        } else {
            offset_ += take;
        }
        return piece;
    }

    // Moves on by length without handing out the pieces passed.
    void skip(qint64 length) {
        while (length > 0 && index_ < ops_.size()) {
            const qint64 left = ops_[index_].length() - offset_;
            if (length < left) {
                offset_ += length;
                return;
            }
            length -= left;
            ++index_;
            offset_ = 0;
        }
    }

    std::vector<DeltaOp> rest() {
        std::vector<DeltaOp> out;
        if (index_ >= ops_.size()) return out;
        if (offset_ > 0) out.push_back(next());
        for (; index_ < ops_.size(); ++index_) out.push_back(ops_[index_]);
        return out;
    }

private:
    const std::vector<DeltaOp>& ops_;
    size_t index_ = 0;
    qint64 offset_ = 0;
};

Json composeAttributes(const Json& a, const Json& b, bool keepNull) {
    if (!b.is_object()) return a.is_object() ? a : Json();
    Json out = b.is_object() ? b : Json::object();
    if (!keepNull) {
        for (auto it = out.begin(); it != out.end();) {
            if (it.value().is_null()) it = out.erase(it);
            else ++it;
        }
    }
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it)
            if (!b.is_object() || !b.contains(it.key())) out[it.key()] = it.value();
    }
    return out.empty() ? Json() : out;
}

Json transformAttributes(const Json& a, const Json& b, bool priority) {
    if (!a.is_object()) return b;
    if (!b.is_object()) return Json();
    if (!priority) return b;
    Json out = Json::object();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key())) out[it.key()] = it.value();
    return out.empty() ? Json() : out;
}

Json invertAttributes(const Json& attr, const Json& base) {
    Json out = Json::object();
    if (!attr.is_object()) return Json();
    const bool hasBase = base.is_object();
    if (hasBase) {
        for (auto it = base.begin(); it != base.end(); ++it) {
            auto mine = attr.find(it.key());
            if (mine != attr.end() && !(*mine == it.value())) out[it.key()] = it.value();
        }
    }
    for (auto it = attr.begin(); it != attr.end(); ++it)
        if ((!hasBase || !base.contains(it.key())) && !it.value().is_null()) out[it.key()] = nullptr;
    return out.empty() ? Json() : out;
}

// A change that touches one place: an optional plain retain, then one text
// insert or one delete.
struct OnePlace {
    qint64 at = 0;
    const DeltaOp* op = nullptr;
};

std::optional<OnePlace> onePlace(const Delta& d) {
    const auto& ops = d.ops();
    OnePlace out;
    size_t k = 0;
    if (!ops.empty() && ops[0].isRetain()) {
        if (!ops[0].attributes.is_null()) return std::nullopt;
        out.at = ops[0].count;
        k = 1;
    }
    if (k + 1 != ops.size() || ops[k].isRetain() || ops[k].isEmbed()) return std::nullopt;
    out.op = &ops[k];
    return out;
}

// Two changes of one place that touch each other, as typing, backspacing and
// the undo and redo of them make: composed without walking both. nullopt for
// any other pair.
std::optional<Delta> composeTouching(const Delta& a, const Delta& b) {
    const auto x = onePlace(a);
    const auto y = x ? onePlace(b) : std::nullopt;
    if (!y) return std::nullopt;
    const DeltaOp& first = *x->op;
    const DeltaOp& second = *y->op;
    Delta out;
    if (first.isInsert()) {
        const qint64 into = y->at - x->at;
        const qint64 length = first.text.size();
        if (into < 0 || into > length) return std::nullopt;
        if (second.isInsert()) {
            // Typed into (or just after) the text typed before, with the same looks.
            if (!sameAttributes(first.attributes, second.attributes)) return std::nullopt;
            QString text = first.text;
            text.insert(into, second.text);
            out.retain(x->at);
            out.insert(text, first.attributes);
            return out;
        }
        // Deleted from within the text typed before.
        if (into + second.count > length) return std::nullopt;
        QString text = first.text;
        text.remove(into, second.count);
        out.retain(x->at);
        out.insert(text, first.attributes);
        out.chop();
        return out;
    }
    // Two deletions next to each other (backspace, or delete forward).
    if (!second.isDelete() || (y->at != x->at && y->at + second.count != x->at)) return std::nullopt;
    out.retain(std::min(x->at, y->at));
    out.remove(first.count + second.count);
    return out;
}

}  // namespace

Delta compose(const Delta& a, const Delta& b) {
    if (auto touching = composeTouching(a, b)) return std::move(*touching);
    OpCursor self(a.ops());
    OpCursor other(b.ops());
    Delta out;
    out.reserve(a.ops().size() + b.ops().size());
    // A leading plain retain of b keeps a's leading inserts as they are.
    if (const DeltaOp* first = other.peek(); first && first->isRetain() && first->attributes.is_null()) {
        qint64 firstLeft = first->count;
        while (self.peekKind() == DeltaOp::Kind::Insert && self.peekLength() <= firstLeft) {
            firstLeft -= self.peekLength();
            out.push(self.next());
        }
        if (first->count - firstLeft > 0) other.next(first->count - firstLeft);
    }
    while (self.hasNext() || other.hasNext()) {
        if (other.peekKind() == DeltaOp::Kind::Insert) {
            out.push(other.next());
        } else if (self.peekKind() == DeltaOp::Kind::Delete) {
            out.push(self.next());
        } else {
            const qint64 length = std::min(self.peekLength(), other.peekLength());
            DeltaOp mine = self.next(length);
            DeltaOp theirs = other.next(length);
            if (theirs.isRetain()) {
                DeltaOp op = std::move(mine);
                if (op.isRetain()) op.count = length;
                op.attributes = composeAttributes(op.attributes, theirs.attributes, op.isRetain());
                const bool plainTail = !other.hasNext();
                out.push(op);
                // Nothing more of b: the rest of a is copied as it is.
                if (plainTail && !out.ops().empty() && sameOp(out.ops().back(), op)) {
                    for (DeltaOp& rest : self.rest()) out.push(std::move(rest));
                    out.chop();
                    return out;
                }
            } else if (theirs.isDelete() && mine.isRetain()) {
                out.push(std::move(theirs));
            }
            // an insert of a deleted by b: both vanish
        }
    }
    out.chop();
    return out;
}

Delta transform(const Delta& x, const Delta& y, bool priority) {
    OpCursor self(x.ops());
    OpCursor other(y.ops());
    Delta out;
    out.reserve(y.ops().size() + x.ops().size());
    while (self.hasNext() || other.hasNext()) {
        if (self.peekKind() == DeltaOp::Kind::Insert &&
            (priority || other.peekKind() != DeltaOp::Kind::Insert)) {
            out.retain(self.next().length());
        } else if (other.peekKind() == DeltaOp::Kind::Insert) {
            out.push(other.next());
        } else {
            const qint64 length = std::min(self.peekLength(), other.peekLength());
            DeltaOp mine = self.next(length);
            DeltaOp theirs = other.next(length);
            if (mine.isDelete()) continue;  // gone already, or deleted once
            if (theirs.isDelete()) {
                out.push(std::move(theirs));
            } else {
                out.retain(length, transformAttributes(mine.attributes, theirs.attributes, priority));
            }
        }
    }
    out.chop();
    return out;
}

qint64 transformPosition(const Delta& change, qint64 index, bool force) {
    qint64 offset = 0;
    for (const DeltaOp& op : change.ops()) {
        if (offset > index) break;
        const qint64 length = op.length();
        if (op.isDelete()) {
            index -= std::min(length, index - offset);
            continue;
        }
        if (op.isInsert() && (offset < index || force)) index += length;
        offset += length;
    }
    return index;
}

Delta slice(const Delta& doc, qint64 start, qint64 end) {
    Delta out;
    OpCursor cursor(doc.ops());
    qint64 index = 0;
    while (index < end && cursor.hasNext()) {
        if (index < start) {
            // The lead is passed over, not copied: a keystroke deep in a long
            // note slices just the lines around it.
            const qint64 step = std::min(cursor.peekLength(), start - index);
            cursor.skip(step);
            index += step;
        } else {
            DeltaOp op = cursor.next(end - index);
            index += op.length();
            out.push(std::move(op));
        }
    }
    return out;
}

Delta invert(const Delta& change, const Delta& base) {
    Delta out;
    qint64 baseIndex = 0;
    for (const DeltaOp& op : change.ops()) {
        if (op.isInsert()) {
            out.remove(op.length());
        } else if (op.isRetain() && op.attributes.is_null()) {
            out.retain(op.count);
            baseIndex += op.count;
        } else {
            const Delta part = slice(base, baseIndex, baseIndex + op.count);
            for (const DeltaOp& baseOp : part.ops()) {
                if (op.isDelete()) out.push(baseOp);
                else out.retain(baseOp.length(), invertAttributes(op.attributes, baseOp.attributes));
            }
            baseIndex += op.count;
        }
    }
    out.chop();
    return out;
}

namespace {

// A text run longer than this is cut into pieces again.
constexpr qsizetype kRunPieceMost = 2 * kRunPiece;
// Room a cut piece keeps for typing: a piece whose buffer is full grows into
// fresh memory on the next key, and the page faults of that cost more than
// the keystroke's own work (tens of microseconds in a virtual machine).
constexpr qsizetype kRunPieceRoom = 256;

std::vector<DeltaOp> piecesOf(const DeltaOp& op) {
    std::vector<DeltaOp> out;
    // Pieces of even length: the next keystroke there rebuilds as many.
    const qsizetype pieces = (op.text.size() + kRunPiece - 1) / kRunPiece;
    const qsizetype even = (op.text.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < op.text.size();) {
        qsizetype n = std::min<qsizetype>(even, op.text.size() - at);
        // Never between the halves of a surrogate pair.
        if (at + n < op.text.size() && op.text.at(at + n - 1).isHighSurrogate()) --n;
        DeltaOp piece;
        piece.kind = DeltaOp::Kind::Insert;
        piece.text.reserve(n + kRunPieceRoom);
        piece.text.append(QStringView(op.text).mid(at, n));
        piece.attributes = op.attributes;
        out.push_back(std::move(piece));
        at += n;
    }
    return out;
}

// A keystroke's usual shape, done in place: plain text typed into a text
// run with the same attributes, or text deleted from inside one run that
// keeps some. nullopt leaves it to the general way (nothing changed).
std::optional<Delta> typedInPlace(Delta& doc, const Delta& change) {
    const auto& ops = change.ops();
    size_t k = 0;
    qint64 start = 0;
    if (k < ops.size() && ops[k].isRetain()) {
        if (!ops[k].attributes.is_null()) return std::nullopt;
        start = ops[k++].count;
    }
    if (k + 1 != ops.size()) return std::nullopt;
    const DeltaOp& edit = ops[k];
    if (edit.isRetain() || edit.isEmbed()) return std::nullopt;
    const auto& docOps = doc.ops();
    size_t i = 0;
    qint64 offset = 0;
    // The first operation reaching the start (ending there included).
    while (i < docOps.size() && offset + docOps[i].length() < start) offset += docOps[i++].length();
    if (i == docOps.size()) return std::nullopt;
    auto textRun = [&docOps](size_t at) { return docOps[at].isInsert() && docOps[at].embed.is_null(); };
    // A long run (a note as it came in) is cut before it is edited, so the
    // edit copies one piece, not the whole run.
    for (size_t k = i; k < std::min(i + 2, docOps.size()); ++k) {
        if (textRun(k) && docOps[k].text.size() > kRunPieceMost) {
            doc.replaceOps(k, k + 1, piecesOf(docOps[k]));
            return typedInPlace(doc, change);
        }
    }
    if (edit.isInsert()) {
        // Into this run, or at its end into the next one with the same looks.
        if (!textRun(i) || !sameAttributes(docOps[i].attributes, edit.attributes)) {
            if (offset + docOps[i].length() != start || i + 1 == docOps.size() || !textRun(i + 1) ||
                !sameAttributes(docOps[i + 1].attributes, edit.attributes))
                return std::nullopt;
            offset += docOps[i++].length();
        }
        doc.editText(i, start - offset, 0, edit.text);
        if (docOps[i].text.size() > kRunPieceMost) doc.replaceOps(i, i + 1, piecesOf(docOps[i]));
        Delta inverse;
        inverse.retain(start);
        inverse.remove(edit.text.size());
        return inverse;
    }
    // A deletion starting where a run ends starts in the next one.
    if (offset + docOps[i].length() == start) {
        if (i + 1 == docOps.size()) return std::nullopt;
        offset += docOps[i++].length();
    }
    // Within the run, leaving some of it: nothing around it could merge.
    const qint64 runLength = docOps[i].length();
    if (!textRun(i) || start + edit.count > offset + runLength || edit.count >= runLength) return std::nullopt;
    Delta inverse;
    inverse.retain(start);
    inverse.insert(docOps[i].text.mid(start - offset, edit.count), docOps[i].attributes);
    doc.editText(i, start - offset, edit.count, {});
    // A long run that came in whole is cut as the next keystroke there would find it.
    if (docOps[i].text.size() > kRunPieceMost) doc.replaceOps(i, i + 1, piecesOf(docOps[i]));
    return inverse;
}

}  // namespace

std::optional<Delta> applyLocally(Delta& doc, const Delta& change) {
    if (auto inverse = typedInPlace(doc, change)) return inverse;
    const auto& ops = change.ops();
    // The untouched lead of the change.
    qint64 start = 0;
    size_t firstChange = 0;
    if (!ops.empty() && ops[0].isRetain() && ops[0].attributes.is_null()) {
        start = ops[0].count;
        firstChange = 1;
    }
    Delta rest;
    for (size_t k = firstChange; k < ops.size(); ++k) rest.push(ops[k]);
    const qint64 end = start + rest.baseLength();
    // The document's operations covering [start, end], one more on each side:
    // the outer ones come through whole, so the rebuilt run cannot merge
    // with what lies beyond it.
    const auto& docOps = doc.ops();
    size_t i = 0;
    qint64 offset = 0;
    while (i < docOps.size() && offset + docOps[i].length() <= start) offset += docOps[i++].length();
    if (i == docOps.size() && offset < start) return std::nullopt;
    size_t j = i;
    qint64 reach = offset;
    while (j < docOps.size() && (reach < end || j == i)) reach += docOps[j++].length();
    if (reach < end) return std::nullopt;
    size_t from = i, to = j;
    qint64 subStart = offset;
    if (from > 0) subStart -= docOps[--from].length();
    if (to < docOps.size()) ++to;
    Delta sub;
    sub.reserve(to - from);
    for (size_t k = from; k < to; ++k) sub.push(docOps[k]);
    Delta local;
    local.retain(start - subStart);
    for (const DeltaOp& op : rest.ops()) local.push(op);
    const Delta composed = compose(sub, local);
    // Text runs go back in pieces of at most kRunPiece units: the next
    // keystroke rebuilds one piece and its neighbours, not a whole long run
    // (a plain note is one run). The pieces stay apart (see Delta::operator==).
    std::vector<DeltaOp> rebuilt;
    rebuilt.reserve(composed.ops().size());
    for (const DeltaOp& op : composed.ops()) {
        if (!op.isInsert() || !op.embed.is_null() || op.text.size() <= kRunPiece) {
            rebuilt.push_back(op);
            continue;
        }
        for (DeltaOp& piece : piecesOf(op)) rebuilt.push_back(std::move(piece));
    }
    Delta inverse;
    inverse.retain(subStart);
    const Delta undone = invert(local, sub);
    for (const DeltaOp& op : undone.ops()) inverse.push(op);
    inverse.chop();
    doc.replaceOps(from, to, std::move(rebuilt));
    return inverse;
}

std::optional<Delta> applyChange(const Delta& doc, const Delta& change) {
    if (change.baseLength() > doc.length()) return std::nullopt;
    return compose(doc, change);
}

bool splitsSurrogatePair(const Delta& doc, const Delta& change) {
    // Boundaries inside the document where the change starts or ends a piece.
    std::vector<qint64> cuts;
    qint64 at = 0;
    for (const DeltaOp& op : change.ops()) {
        if (op.isInsert()) continue;
        if (at > 0) cuts.push_back(at);
        at += op.count;
        cuts.push_back(at);
    }
    if (cuts.empty()) return false;
    qint64 start = 0;
    size_t next = 0;
    for (const DeltaOp& op : doc.ops()) {
        const qint64 length = op.length();
        while (next < cuts.size() && cuts[next] <= start) ++next;
        if (!op.embed.is_null()) {
            start += length;
            continue;
        }
        while (next < cuts.size() && cuts[next] < start + length) {
            const qint64 i = cuts[next] - start;  // 1..length-1
            if (op.text.at(i - 1).isHighSurrogate() && op.text.at(i).isLowSurrogate()) return true;
            ++next;
        }
        start += length;
        if (next >= cuts.size()) break;
    }
    return false;
}

}  // namespace fenk::notes

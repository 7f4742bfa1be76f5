/*
 * Turns JSON operation lists into deltas and back. Reading checks the list and its size first,
 * then each entry by itself, and hands accepted operations to Delta::push, which keeps the result
 * in normal form. A running total of inserted units is carried from entry to entry, so the text
 * limit holds for the whole list. The first bad entry ends the reading and no partial delta comes
 * out. Writing goes the other way and joins text pieces that applyLocally keeps apart.
 */
#include "notes/delta/delta_json.h"

#include "util/json_safe.h"

namespace fenk::notes {

// Recursion goes at most stopAt levels below the value, so hostile nesting cannot exhaust the
// stack. A result up to stopAt is exact; stopAt + 1 only means deeper than that. For example,
// [[1]] gives 2, and so does [[[1]]] with stopAt 1.
int jsonDepth(const Json& value, int stopAt) {
    if (!value.is_structured()) return 0;
    if (stopAt <= 0) return 1;
    int deepest = 0;
    for (const Json& item : value) {
        deepest = std::max(deepest, jsonDepth(item, stopAt - 1));
        if (deepest >= stopAt) break;
    }
    return deepest + 1;
}

namespace {

bool fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// Writes out only on success, so a refused count leaves the operation's own value.
bool readCount(const Json& value, const DeltaLimits& limits, qint64* out) {
    if (!value.is_number()) return false;
    const auto n = jsafe::asInteger(value);
    if (!n || *n <= 0 || *n > limits.maxCount) return false;
    // A float passes only when it is whole: 3.0 reads as 3, while 2.5 equals no integer and is
    // refused.
    if (value.is_number_float() && double(*n) != value.get<double>()) return false;
    *out = *n;
    return true;
}

bool readOp(const Json& entry, const DeltaLimits& limits, qint64* inserted, DeltaOp* op, QString* why) {
    if (!entry.is_object()) return fail(why, QStringLiteral("an operation is not an object"));
    const int kinds = int(entry.contains("insert")) + int(entry.contains("retain")) + int(entry.contains("delete"));
    if (kinds != 1) return fail(why, QStringLiteral("an operation needs exactly one of insert, retain, delete"));
    const Json& attributes = jsafe::member(entry, "attributes");
    if (!attributes.is_null()) {
        if (!attributes.is_object()) return fail(why, QStringLiteral("attributes must be an object"));
        // The attributes object itself counts as one level. Asking for one level past the limit is
        // enough to tell too deep from just fitting.
        if (jsonDepth(attributes, limits.maxValueDepth + 1) > limits.maxValueDepth)
            return fail(why, QStringLiteral("attributes nest too deep"));
        op->attributes = attributes;
    }
    if (entry.contains("insert")) {
        const Json& value = jsafe::member(entry, "insert");
        op->kind = DeltaOp::Kind::Insert;
        if (value.is_string()) {
            op->text = QString::fromStdString(value.get_ref<const std::string&>());
            *inserted += op->text.size();
        } else if (value.is_object() && value.size() == 1) {
            if (jsonDepth(value, limits.maxValueDepth + 1) > limits.maxValueDepth)
                return fail(why, QStringLiteral("an embed nests too deep"));
            op->embed = value;
            *inserted += 1;
        } else {
            return fail(why, QStringLiteral("an insert must be text or an object of one member"));
        }
        if (*inserted > limits.maxInsertLength) return fail(why, QStringLiteral("too much inserted text"));
        return true;
    }
    const bool retain = entry.contains("retain");
    op->kind = retain ? DeltaOp::Kind::Retain : DeltaOp::Kind::Delete;
    // A delete carries no attributes, so they are dropped here, though malformed ones have already
    // failed the entry above.
    if (!retain && op->attributes.is_object()) op->attributes = Json();
    if (!readCount(jsafe::member(entry, retain ? "retain" : "delete"), limits, &op->count))
        return fail(why, QStringLiteral("a retain or delete must be a positive integer"));
    return true;
}

}  // namespace

std::optional<Delta> deltaFromJson(const Json& ops, const DeltaLimits& limits, QString* why) {
    if (!ops.is_array()) {
        fail(why, QStringLiteral("the operations are not a list"));
        return std::nullopt;
    }
    if (qint64(ops.size()) > limits.maxOps) {
        fail(why, QStringLiteral("too many operations"));
        return std::nullopt;
    }
    Delta delta;
    qint64 inserted = 0;
    for (const Json& entry : ops) {
        DeltaOp op;
        if (!readOp(entry, limits, &inserted, &op, why)) return std::nullopt;
        delta.push(std::move(op));
    }
    return delta;
}

Json deltaToJson(const Delta& delta) {
    Json list = Json::array();
    const DeltaOp* last = nullptr;
    for (const DeltaOp& op : delta.ops()) {
        // A long run held in pieces is written as one.
        if (last && op.isInsert() && last->isInsert() && op.embed.is_null() && last->embed.is_null() &&
            sameAttributes(op.attributes, last->attributes)) {
            // The back of the list is still the entry last was written to, since a joined piece
            // adds none. Pieces convert to UTF-8 one by one because piecesOf never cuts a
            // surrogate pair.
            list.back()["insert"].get_ref<std::string&>() += op.text.toStdString();
            last = &op;
            continue;
        }
        last = &op;
        Json entry = Json::object();
        switch (op.kind) {
        case DeltaOp::Kind::Insert:
            entry["insert"] = op.embed.is_null() ? Json(op.text.toStdString()) : op.embed;
            break;
        case DeltaOp::Kind::Retain: entry["retain"] = op.count; break;
        case DeltaOp::Kind::Delete: entry["delete"] = op.count; break;
        }
        if (op.attributes.is_object()) entry["attributes"] = op.attributes;
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace fenk::notes

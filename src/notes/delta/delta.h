#pragma once
// A rich-text document, or a change to one, as a list of operations: insert
// (text, or exactly one embed), retain and delete; inserts and retains carry
// attributes. Positions count UTF-16 code units, an embed counts 1. Every
// Delta is kept in normal form: no empty operations, neighbours with the same
// attributes merged, an insert never directly after a delete.
#include "util/json.h"

#include <QString>

#include <vector>

namespace fenk::notes {

struct DeltaOp {
    enum class Kind : quint8 { Insert, Retain, Delete };
    Kind kind = Kind::Retain;
    QString text{};     // an insert's text; empty for an embed
    Json embed{};       // an embed insert's object, e.g. {"image": url}; null for text
    qint64 count = 0;   // a retain's or delete's length
    Json attributes{};  // an object with at least one key, or null

    DeltaOp() = default;
    DeltaOp(const DeltaOp&) = default;
    DeltaOp& operator=(const DeltaOp&) = default;
    // A long document's operations shift in its vector on every edit that
    // adds or drops one: a move is a swap of the members, without the JSON
    // values' copy-and-destroy.
    DeltaOp(DeltaOp&& other) noexcept
        : kind(other.kind), text(std::move(other.text)), embed(std::move(other.embed)), count(other.count),
          attributes(std::move(other.attributes)) {}
    DeltaOp& operator=(DeltaOp&& other) noexcept {
        kind = other.kind;
        text.swap(other.text);
        embed.swap(other.embed);
        count = other.count;
        attributes.swap(other.attributes);
        return *this;
    }

    bool isInsert() const { return kind == Kind::Insert; }
    bool isRetain() const { return kind == Kind::Retain; }
    bool isDelete() const { return kind == Kind::Delete; }
    bool isEmbed() const { return kind == Kind::Insert && !embed.is_null(); }
    qint64 length() const {
        if (kind != Kind::Insert) return count;
        return embed.is_null() ? text.size() : 1;
    }
};

// Attribute maps compared without regard to key order.
bool sameAttributes(const Json& a, const Json& b);
bool sameOp(const DeltaOp& a, const DeltaOp& b);

class Delta {
public:
    Delta() = default;

    Delta& insert(const QString& text, Json attributes = {});
    Delta& insertEmbed(Json embed, Json attributes = {});
    Delta& retain(qint64 n, Json attributes = {});
    Delta& remove(qint64 n);
    // Appends in normal form (see above).
    Delta& push(DeltaOp op);
    // Drops a trailing retain without attributes (it changes nothing).
    Delta& chop();
    void reserve(size_t ops) { ops_.reserve(ops); }
    // Replaces the operations [from, to) by others (already in normal form
    // and not mergeable with their new neighbours: see applyLocally).
    void replaceOps(size_t from, size_t to, std::vector<DeltaOp> middle);
    // Replaces `removed` units at `at` of text insert `index` by `inserted`;
    // the insert must stay non-empty text (see applyLocally).
    void editText(size_t index, qsizetype at, qsizetype removed, const QString& inserted);
    // The length of retain or delete `index`, which stays above 0.
    void setCount(size_t index, qint64 count) { ops_[index].count = count; }

    const std::vector<DeltaOp>& ops() const { return ops_; }
    bool empty() const { return ops_.empty(); }
    // Positions of all operations together.
    qint64 length() const;
    // Length of the text a change reads: its retains and deletes.
    qint64 baseLength() const;
    // Inserted minus deleted.
    qint64 changeLength() const;
    // Only inserts: a whole document.
    bool isDocument() const;

    bool operator==(const Delta& other) const;

private:
    std::vector<DeltaOp> ops_;
};

// A document holding one empty line.
Delta emptyDocument();

}  // namespace fenk::notes

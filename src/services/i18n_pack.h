#pragma once
// Internal: a language pack and its compiled server-text patterns.
#include "util/json.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace fenk::i18n::detail {

struct ServerPattern {
    QRegularExpression regex;
    QStringList slotNames;
    QString key;
};

// Immutable once built; replaced as a whole, never changed in place.
class Pack {
public:
    Pack() = default;
    // A JSON object of key -> text; values of other kinds become their JSON text.
    // nullopt when the bytes are not a JSON object.
    static std::optional<Pack> fromJson(const QByteArray& bytes);
    // The same from the general JSON reader, which reads any pack (and
    // checks the one-pass reader fromJson tries first).
    static std::optional<Pack> fromAnyJson(const QByteArray& bytes);
    // A copy with other's entries laid over this one's.
    Pack overlaid(const Pack& other) const;

    const QString* find(const QString& key) const;
    bool isEmpty() const { return texts_.isEmpty(); }
    int size() const { return int(texts_.size()); }
    const QStringList& keys() const { return order_; }
    // Compiled on first use, once per pack (UI thread only).
    const std::vector<ServerPattern>& patterns() const;

    // Same texts in the same key order.
    bool operator==(const Pack& other) const { return order_ == other.order_ && texts_ == other.texts_; }

private:
    QHash<QString, QString> texts_;
    QStringList order_;  // key order as read: patterns are tried in this order
    mutable bool compiled_ = false;
    mutable std::vector<ServerPattern> patterns_;
};

using PackPtr = std::shared_ptr<const Pack>;

}  // namespace fenk::i18n::detail

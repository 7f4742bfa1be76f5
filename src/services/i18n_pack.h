#pragma once
// Internal: a language pack and its compiled server-text patterns.
#include "services/i18n_pack_text.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace fenk::i18n::detail {

struct ServerPattern {
    QRegularExpression regex;
    QStringList slotNames;
    QString key;
};

// Immutable once built; replaced as a whole, never changed in place. The texts
// stay UTF-8 in the bytes they were read from (start-up reads a pack of a few
// thousand texts and shows a few dozen): a text becomes a QString when asked for.
class Pack {
public:
    Pack() = default;
    // A JSON object of key -> text; values of other kinds become their JSON text.
    // nullopt when the bytes are not a JSON object (or nest too deep, or are
    // larger than kMaxPackBytes).
    static std::optional<Pack> fromJson(const QByteArray& bytes);
    // The same from the general JSON reader, which reads any pack (and
    // checks the one-pass reader fromJson tries first).
    static std::optional<Pack> fromAnyJson(const QByteArray& bytes);
    // A copy with other's entries laid over this one's.
    Pack overlaid(const Pack& other) const;

    std::optional<QString> find(const QString& key) const;
    bool isEmpty() const { return entries_.empty(); }
    int size() const { return int(entries_.size()); }
    QStringList keys() const;  // in the order read
    // Compiled on first use, once per pack (UI thread only).
    const std::vector<ServerPattern>& patterns() const;

    // Same texts in the same key order.
    bool operator==(const Pack& other) const;

private:
    // A key is first placed where it first appears; its text is the last one given.
    static Pack indexed(std::vector<QByteArray> chunks, std::vector<FlatText> entries);
    std::string_view bytesOf(const TextSpan& span) const;
    QString textOf(const TextSpan& span) const;
    // Index in entries_ of key, or -1.
    qsizetype indexOf(std::string_view key) const;

    std::vector<QByteArray> chunks_;  // the buffers the spans point into
    std::vector<FlatText> entries_;   // key order as read: patterns are tried in this order
    std::vector<quint32> byKey_;      // entries_ sorted by key bytes
    mutable bool compiled_ = false;
    mutable std::vector<ServerPattern> patterns_;
};

using PackPtr = std::shared_ptr<const Pack>;

}  // namespace fenk::i18n::detail

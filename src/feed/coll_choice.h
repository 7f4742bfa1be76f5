#pragma once
// The collection a note is published into: an existing one of the author's
// (id and name) or a new one asked for by name (no id). Sent with the note
// under "collection" as {"id"} or {"name"}.
#include "api/records/feed_records.h"
#include "util/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace fenk::feed {

struct CollChoice {
    std::optional<QString> id{};
    QString name{};
    bool operator==(const CollChoice&) const = default;
    Json toJson() const;
};

// The picker's row key for a choice: "" none, "new" a new collection, else the id.
QString pickedKeyOf(const std::optional<CollChoice>& current);

// What "done" answers. picked "new": the trimmed name, taken as the first
// collection of exactly that name when there is one, else a new one; blank
// is no choice. Otherwise the listed collection of that id, or no choice.
std::optional<CollChoice> chooseCollection(const QString& picked, const QString& typedName,
                                           const QList<api::CollSummary>& mine);

}  // namespace fenk::feed

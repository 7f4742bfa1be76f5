/*
 * Converts between the picker's state (a row key and a typed name) and a choice, and writes that
 * choice as JSON.
 */
#include "feed/coll_choice.h"

namespace fenk::feed {

Json CollChoice::toJson() const {
    // A known id is sent alone, without the name.
    if (id) return {{"id", id->toStdString()}};
    return {{"name", name.toStdString()}};
}

QString pickedKeyOf(const std::optional<CollChoice>& current) {
    if (!current) return QString();
    return current->id ? *current->id : QStringLiteral("new");
}

std::optional<CollChoice> chooseCollection(const QString& picked, const QString& typedName,
                                           const QList<api::CollSummary>& mine) {
    if (picked == QLatin1String("new")) {
        const QString name = typedName.trimmed();
        if (name.isEmpty()) return std::nullopt;
        // An existing collection of that very name is reused, not asked for twice.
        for (const auto& c : mine)
            if (c.name == name) return CollChoice{c.id, c.name};
        return CollChoice{std::nullopt, name};
    }
    // The test for an empty key keeps "" meaning no choice, even if a listed collection had an
    // empty id.
    for (const auto& c : mine)
        if (!picked.isEmpty() && c.id == picked) return CollChoice{c.id, c.name};
    return std::nullopt;
}

}  // namespace fenk::feed

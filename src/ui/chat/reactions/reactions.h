#pragma once
// Reactions on one message: counts per emoji and my own. Only the fixed set
// of ten is offered and shown; one user holds at most one reaction.
#include "util/json.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace fenk::ui::chat::reactions {

// The ten reactions, in the order offered and shown.
const QStringList& reactionSet();
// The quick row of the message menu: the same ten.
inline QStringList quickReactionList() {
    return reactionSet();
}

struct Reactions {
    QMap<QString, int> counts;  // emoji -> count
    QString mine;               // my reaction; "" for none

    // {"reactions": {emoji: number}, "mine": emoji}; other entries are skipped.
    static Reactions fromJson(const Json& j);
    // The set's reactions with a count above 0, in the set's order.
    std::vector<std::pair<QString, int>> shown() const;
    // What a tap on emoji asks the back end for: "" removes my reaction.
    QString requestFor(const QString& emoji) const;
    // The state after a tap on emoji, before the back end answers.
    Reactions tapped(const QString& emoji) const;
    bool operator==(const Reactions&) const = default;
};

// Whether a query of ids (oldest first) must be full: nothing asked yet, or
// an id older than the newest asked one was never asked (older history came in).
bool needsFullReactions(const QStringList& ids, const QSet<QString>& asked);

}  // namespace fenk::ui::chat::reactions

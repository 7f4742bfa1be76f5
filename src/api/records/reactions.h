#pragma once
// Emoji reactions of a channel post, a channel comment or a chat message:
// counts per emoji (in the order the server sent them) and my own. Only the
// fixed set of ten is offered and shown; one user holds at most one reaction.
#include <initializer_list>
#include "util/json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace fenk::channels {

// The ten reactions, in the order offered and shown.
const QStringList& reactionSet();
// The quick row of the message menu: the same ten.
inline QStringList quickReactionList() {
    return reactionSet();
}

// Emoji -> count, kept in insertion order.
class ReactionCounts {
public:
    ReactionCounts() = default;
    ReactionCounts(std::initializer_list<std::pair<QString, int>> items) {
        for (const auto& [emoji, count] : items) put(emoji, count);
    }
    int value(const QString& emoji, int fallback = 0) const;
    bool contains(const QString& emoji) const;
    // Sets the count (appended when new); a count of 0 or less removes the entry.
    void set(const QString& emoji, int count);
    // Sets the count as given, also 0 or less (as the server sent it).
    void put(const QString& emoji, int count);
    void remove(const QString& emoji);
    qsizetype size() const { return items_.size(); }
    bool isEmpty() const { return items_.isEmpty(); }
    const QList<std::pair<QString, int>>& items() const { return items_; }
    bool operator==(const ReactionCounts&) const = default;

private:
    QList<std::pair<QString, int>> items_{};
};

struct Reactions {
    ReactionCounts counts{};
    QString mine{};  // my reaction; "" for none

    // {"reactions": {emoji: number}, "mine": emoji}: numbers cut toward zero,
    // other entries skipped.
    static Reactions fromJson(const Json& j);
    // The set's reactions with a count above 0, in the set's order.
    std::vector<std::pair<QString, int>> shown() const;
    // What a tap on emoji asks the back end for: "" takes my reaction back.
    QString requestFor(const QString& emoji) const;
    // The state after a tap on emoji, before the back end answers.
    Reactions tapped(const QString& emoji) const;
    bool operator==(const Reactions&) const = default;
};

// Whether a query of ids (oldest first) must be full: nothing asked yet, or
// an id older than the newest asked one was never asked (older history came in).
bool needsFullReactions(const QStringList& ids, const QSet<QString>& asked);

}  // namespace fenk::channels

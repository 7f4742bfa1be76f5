/*
 * Keeps reaction counts in insertion order and works out what a tap changes. Parsing stores each
 * numeric count it gets, while shown() narrows them to the fixed set. A tap has two sides that
 * must agree: requestFor() gives what to send and tapped() the state to show meanwhile, both
 * comparing the emoji with mine.
 */
#include "api/records/reactions.h"

#include <algorithm>
#include <climits>

#include "api/reply_reader.h"

namespace fenk::channels {

const QStringList& reactionSet() {
    // The heart carries the variation selector U+FE0F. Emoji are compared as exact text, so a
    // count stored under a bare U+2764 does not match it.
    static const QStringList set = {
        QStringLiteral("👍"), QString::fromUtf8("\u2764\uFE0F"), QStringLiteral("😂"), QStringLiteral("😮"),
        QStringLiteral("😢"), QStringLiteral("🔥"), QStringLiteral("🎉"), QStringLiteral("👏"),
        QStringLiteral("👎"), QStringLiteral("🙏")};
    return set;
}

int ReactionCounts::value(const QString& emoji, int fallback) const {
    for (const auto& [e, n] : items_)
        if (e == emoji) return n;
    return fallback;
}

bool ReactionCounts::contains(const QString& emoji) const {
    for (const auto& item : items_)
        if (item.first == emoji) return true;
    return false;
}

void ReactionCounts::set(const QString& emoji, int count) {
    if (count <= 0)
        remove(emoji);
    else
        put(emoji, count);
}

void ReactionCounts::put(const QString& emoji, int count) {
    for (auto& item : items_)
        if (item.first == emoji) {
            // Overwriting in place keeps the entry's position; only a new emoji goes to the end.
            item.second = count;
            return;
        }
    items_.append({emoji, count});
}

void ReactionCounts::remove(const QString& emoji) {
    items_.removeIf([&](const std::pair<QString, int>& item) { return item.first == emoji; });
}

Reactions Reactions::fromJson(const Json& j) {
    Reactions r;
    const Json& counts = api::member(j, "reactions");
    if (counts.is_object()) {
        // Clamped before the cast to int: -3 becomes 0 and 5000000000 becomes 2147483647. put() is
        // used because set() would drop the zero entries.
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (auto n = api::asInteger(*it)) r.counts.put(QString::fromStdString(it.key()), int(std::clamp<qint64>(*n, 0, INT_MAX)));
    }
    const Json& mine = api::member(j, "mine");
    if (mine.is_string()) r.mine = QString::fromStdString(mine.get<std::string>());
    return r;
}

std::vector<std::pair<QString, int>> Reactions::shown() const {
    std::vector<std::pair<QString, int>> out;
    for (const QString& emoji : reactionSet()) {
        const int n = counts.value(emoji, 0);
        if (n > 0) out.emplace_back(emoji, n);
    }
    return out;
}

QString Reactions::requestFor(const QString& emoji) const {
    return emoji == mine ? QString() : emoji;
}

Reactions Reactions::tapped(const QString& emoji) const {
    Reactions next = *this;
    // My old reaction is taken off first, whichever emoji is tapped. With 👍 3, 🔥 1 and mine 👍, a
    // tap on 🔥 gives 👍 2, 🔥 2, and a tap on 👍 gives 👍 2 and no reaction of mine.
    if (!mine.isEmpty() && next.counts.contains(mine)) next.counts.set(mine, next.counts.value(mine) - 1);
    if (emoji == mine) {
        next.mine.clear();
    } else {
        // An entry whose count would not be positive is dropped instead.
        next.counts.set(emoji, next.counts.value(emoji, 0) + 1);
        next.mine = emoji;
    }
    return next;
}

bool needsFullReactions(const QStringList& ids, const QSet<QString>& asked) {
    int newestAsked = -1;
    // Searches from the newest end. With a and b asked, the ids a, b, c need no full query as c is
    // merely newer, but x, a, b do because x lies before b. Empty ids give true.
    for (int i = int(ids.size()) - 1; i >= 0; --i)
        if (asked.contains(ids[i])) {
            newestAsked = i;
            break;
        }
    if (newestAsked < 0) return true;
    for (int i = 0; i < newestAsked; ++i)
        if (!asked.contains(ids[i])) return true;
    return false;
}

}  // namespace fenk::channels

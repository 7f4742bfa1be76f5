/*
 * Holds the rules of a reaction record: reading it from JSON, choosing what to show, working out a
 * tap, and deciding when a query must be full. The functions keep no state, and tapped returns a
 * changed copy, so the caller can hold on to the old record for a rollback.
 */
#include "ui/chat/reactions/reactions.h"
#include "api/reply_reader.h"

#include <algorithm>
#include <climits>

namespace fenk::ui::chat::reactions {

const QStringList& reactionSet() {
    // Lookups compare whole strings: the heart includes U+FE0F, so a count stored under the bare
    // U+2764 is not shown.
    static const QStringList set = {
        QStringLiteral("👍"), QString::fromUtf8("\u2764\uFE0F"), QStringLiteral("😂"), QStringLiteral("😮"),
        QStringLiteral("😢"), QStringLiteral("🔥"), QStringLiteral("🎉"), QStringLiteral("👏"),
        QStringLiteral("👎"), QStringLiteral("🙏")};
    return set;
}

Reactions Reactions::fromJson(const Json& j) {
    Reactions r;
    if (!j.is_object()) return r;
    auto counts = j.find("reactions");
    if (counts != j.end() && counts->is_object()) {
        // Emoji outside the set are kept in counts too; shown() leaves them out.
        for (auto it = counts->begin(); it != counts->end(); ++it)
            if (it->is_number()) r.counts.insert(QString::fromStdString(it.key()), int(std::clamp<qint64>(api::asInteger(*it).value_or(0), INT_MIN, INT_MAX)));
    }
    auto mine = j.find("mine");
    if (mine != j.end() && mine->is_string()) r.mine = QString::fromStdString(mine->get<std::string>());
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
    // With thumbs-up at 3 as mine and fire at 1, tapping fire gives 2 and 2 with fire as mine;
    // tapping thumbs-up gives 2 and none as mine.
    if (!mine.isEmpty() && next.counts.contains(mine)) {
        const int left = next.counts.value(mine) - 1;
        if (left <= 0)
            next.counts.remove(mine);
        else
            next.counts[mine] = left;
    }
    if (emoji == mine) {
        next.mine.clear();
    } else {
        next.counts[emoji] = next.counts.value(emoji, 0) + 1;
        next.mine = emoji;
    }
    return next;
}

bool needsFullReactions(const QStringList& ids, const QSet<QString>& asked) {
    int newestAsked = -1;
    for (int i = int(ids.size()) - 1; i >= 0; --i)
        if (asked.contains(ids[i])) {
            newestAsked = i;
            break;
        }
    if (newestAsked < 0) return true;
    // For ids a, b, c, d with a and b asked, only newer ones are missing and the answer is false;
    // with c and d asked, a is missing and it is true.
    for (int i = 0; i < newestAsked; ++i)
        if (!asked.contains(ids[i])) return true;
    return false;
}

}  // namespace fenk::ui::chat::reactions

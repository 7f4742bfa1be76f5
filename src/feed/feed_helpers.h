#pragma once
// Pure helpers of the notes feed: cover ratios, the two-column waterfall,
// topics in note texts and drafts, recent searches, collection navigation
// and the order of the stories row. No state, no input or output.
#include "feed/feed_records.h"
#include "util/json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace fenk::feed {

// A JSON value as text: null or missing "", a text itself, anything else its
// text form (5 -> "5", true -> "true").
QString _s(const Json& value);

// Cover height / width, clamped to [0.75, 1.33]; 4/3 when a side is below 1.
double coverRatio(qint64 width, qint64 height);

// Card indices of a two-column feed: (left, right). A card without a cover
// (nullopt) counts 0.6; every card adds 0.32 for its text; ties go left.
std::pair<QList<int>, QList<int>> waterfall(const QList<std::optional<double>>& ratios);

std::optional<QString> nextInColl(const QStringList& ids, const QString& id);

// The list itself when index or index + delta is out of range, else a copy
// with the two items swapped.
template <typename T>
QList<T> moveItem(const QList<T>& list, qsizetype index, qsizetype delta) {
    const qsizetype j = index + delta;
    if (index < 0 || j < 0 || index >= list.size() || j >= list.size()) return list;
    QList<T> copy = list;
    copy.swapItemsAt(index, j);
    return copy;
}

// "feed.coll.line" with {name, i, n}.
QString collLine(const CollRef& ref);

// One piece of a note text: plain (topic empty) or a "#topic" run.
struct TopicRun {
    QString text{};
    std::optional<QString> topic{};
    bool operator==(const TopicRun&) const = default;
};
QList<TopicRun> topicRuns(const QString& text);

// query first, then the others without it, at most 10; list itself for "".
QStringList addRecent(const QStringList& list, const QString& query);
// Trimmed, inner white space as one space, cut to 30 code points.
QString searchText(const QString& raw);
QString _cleanTopic(const QString& text);
// Topics of a draft: chips, then the text's "#topics"; cleaned, 1..20 code
// points, no exact duplicates, at most 10.
QStringList draftTopics(const QStringList& chips, const QString& text);

// The stories row: the own entry first (even without stories), then friends,
// followed users and public users, each group unseen first, a user taken by
// an earlier group (or the own user) left out.
template <typename T>
QList<RowEntry<T>> storyRow(const QString& me, const QList<T>& mine, const QList<RowEntry<T>>& friends,
                            const QList<RowEntry<T>>& following, const QList<RowEntry<T>>& publicUsers) {
    QList<RowEntry<T>> row{RowEntry<T>{me, RowKind::mine, mine, false}};
    QSet<QString> taken{me};
    const auto place = [&](const QList<RowEntry<T>>& group, RowKind kind) {
        const QSet<QString> before = taken;
        QList<RowEntry<T>> unseen, seen;
        for (const auto& e : group) {
            if (e.value.isEmpty() || before.contains(e.key)) continue;
            (e.unseen ? unseen : seen).append(e);
        }
        for (const auto* part : {&unseen, &seen})
            for (const auto& e : *part) {
                taken.insert(e.key);
                row.append(RowEntry<T>{e.key, kind, e.value, e.unseen});
            }
    };
    place(friends, RowKind::friend_);
    place(following, RowKind::following);
    place(publicUsers, RowKind::public_);
    return row;
}

}  // namespace fenk::feed

/*
 * Turns note texts, drafts, search input and cover sizes into what the feed shows, with results
 * that depend on the arguments alone except in collLine, which asks i18n for its wording. One tag
 * pattern serves both the split of a text for display and the collection of draft topics, so the
 * two agree on what a tag is. Lengths count code points instead of UTF-16 units, so a surrogate
 * pair counts as one and is not cut in half.
 */
#include "feed/feed_helpers.h"

#include "api/reply_reader.h"
#include "services/i18n.h"

#include <QRegularExpression>

#include <algorithm>

namespace fenk::feed {
namespace {

const QRegularExpression& tagRe() {
    // A tag ends at white space, at another # or at the listed punctuation: "#a#b" gives two tags,
    // "#go.now" gives "go", and a lone # gives none.
    static const QRegularExpression re(QStringLiteral("#([^\\s#，。！？、,.!?；;：:]+)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

qsizetype codePoints(const QString& s) {
    qsizetype n = 0;
    // Steps over the low half of a pair; a lone surrogate still counts as one.
    for (qsizetype i = 0; i < s.size(); ++i, ++n)
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
    return n;
}

// The first n code points of s.
QString firstCodePoints(const QString& s, qsizetype n) {
    qsizetype i = 0;
    for (qsizetype taken = 0; i < s.size() && taken < n; ++taken, ++i)
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
    return s.left(i);
}

}  // namespace

QString _s(const Json& value) {
    return api::textOf(value);
}

double coverRatio(qint64 width, qint64 height) {
    if (width < 1 || height < 1) return 4.0 / 3.0;
    return std::clamp(double(height) / double(width), 0.75, 1.33);
}

std::pair<QList<int>, QList<int>> waterfall(const QList<std::optional<double>>& ratios) {
    double left = 0, right = 0;
    std::pair<QList<int>, QList<int>> out;
    for (int i = 0; i < ratios.size(); ++i) {
        // Ratios 1.0, none, 0.75 give heights 1.32, 0.92, 1.07: card 0 goes left, card 1 right,
        // and card 2 right again because 1.32 > 0.92.
        const double h = ratios[i].value_or(0.6) + 0.32;
        if (left <= right) {
            out.first.append(i);
            left += h;
        } else {
            out.second.append(i);
            right += h;
        }
    }
    return out;
}

std::optional<QString> nextInColl(const QStringList& ids, const QString& id) {
    const qsizetype at = ids.indexOf(id);
    // An unknown id has index -1; without the first test, -1 + 1 would select the first item.
    if (at < 0 || at + 1 >= ids.size()) return std::nullopt;
    return ids[at + 1];
}

QString collLine(const CollRef& ref) {
    return i18n::t(QStringLiteral("feed.coll.line"),
                   {{"name", ref.name}, {"i", QString::number(ref.index)}, {"n", QString::number(ref.total)}});
}

QList<TopicRun> topicRuns(const QString& text) {
    QList<TopicRun> runs;
    qsizetype at = 0;
    for (auto it = tagRe().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.capturedStart() > at) runs.append({text.mid(at, m.capturedStart() - at), std::nullopt});
        runs.append({m.captured(0), m.captured(1)});
        at = m.capturedEnd();
    }
    if (at < text.size()) runs.append({text.mid(at), std::nullopt});
    return runs;
}

QStringList addRecent(const QStringList& list, const QString& query) {
    if (query.isEmpty()) return list;
    QStringList out{query};
    for (const QString& q : list)
        if (q != query) out.append(q);
    return out.mid(0, 10);
}

QString searchText(const QString& raw) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString s = raw.trimmed();
    s.replace(spaces, QStringLiteral(" "));
    if (codePoints(s) <= 30) return s;
    // The cut can land just after an inner space that the first trim could not reach, so the end
    // is trimmed again and the result may be shorter than 30.
    s = firstCodePoints(s, 30);
    while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
    return s;
}

QString _cleanTopic(const QString& text) {
    static const QRegularExpression leading(QStringLiteral("^[#＃]+"));
    QString s = text.trimmed();
    // "# cats" leaves " cats" here, hence the second trim.
    s.remove(leading);
    return s.trimmed();
}

QStringList draftTopics(const QStringList& chips, const QString& text) {
    QStringList offered = chips;
    for (auto it = tagRe().globalMatch(text); it.hasNext();) offered.append(it.next().captured(1));
    QStringList out;
    for (const QString& raw : offered) {
        // Cleaned before the checks, so a chip "#cats" and a tag "cats" count as duplicates; a
        // topic that is too long is dropped, not shortened.
        const QString t = _cleanTopic(raw);
        if (t.isEmpty() || codePoints(t) > 20 || out.contains(t)) continue;
        out.append(t);
    }
    return out.mid(0, 10);
}

}  // namespace fenk::feed

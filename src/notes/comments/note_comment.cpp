/*
 * Converts comment records from and to JSON and derives moved anchors, threads and mention pieces
 * from them. Reading is tolerant: a field of the wrong type falls back to a default, and listFrom
 * then drops records without an id. The collab helpers keep no state and return new values,
 * leaving their input as it was. Threads are not stored anywhere: a reply is tied to its top
 * comment only by the parent id.
 */
#include "notes/comments/note_comment.h"

#include "notes/live/collab.h"
#include "util/json_safe.h"

#include <algorithm>
#include <cmath>

namespace fenk::notes {

namespace {
QString commentText(const Json& v, std::string_view key) { return QString::fromStdString(jsafe::text(v, key)); }
// A fractional number is cut toward zero, so 12.9 reads as 12. The bound of 9e15 keeps the cast
// within qint64, where it would otherwise be undefined, and lies just below 2^53, up to which a
// double holds every whole number exactly. NaN, infinity and larger values give 0.
qint64 commentInt(const Json& v, std::string_view key) {
    const Json& m = jsafe::member(v, key);
    if (m.is_number_integer() || m.is_number_unsigned()) return jsafe::asInteger(m).value_or(0);
    if (m.is_number_float()) {
        const double d = m.get<double>();
        return std::isfinite(d) && std::abs(d) < 9e15 ? qint64(d) : 0;
    }
    return 0;
}
// Only a JSON true counts; 1 or "true" reads as false.
bool commentFlag(const Json& v, std::string_view key) {
    const Json& m = jsafe::member(v, key);
    return m.is_boolean() && m.get<bool>();
}
}  // namespace

NoteComment NoteComment::fromJson(const Json& value) {
    NoteComment c;
    // Yields a default comment with an empty id, which callers can test for, as
    // NoteCommentsModel::add does.
    if (!value.is_object()) return c;
    c.id = commentText(value, "id");
    c.user = commentText(value, "user");
    c.text = commentText(value, "text");
    c.quote = commentText(value, "quote");
    c.parent = commentText(value, "parent");
    c.resolvedBy = commentText(value, "resolvedBy");
    for (const Json& m : jsafe::list(value, "mentions"))
        if (m.is_string()) c.mentions.append(QString::fromStdString(jsafe::textOf(m)));
    c.index = commentInt(value, "index");
    c.length = commentInt(value, "length");
    c.at = commentInt(value, "at");
    c.resolved = commentFlag(value, "resolved");
    c.gone = commentFlag(value, "gone");
    return c;
}

QList<NoteComment> NoteComment::listFrom(const Json& body) {
    QList<NoteComment> out;
    for (const Json& item : jsafe::list(body, "comments"))
        if (item.is_object() && !jsafe::text(item, "id").empty()) out.append(fromJson(item));
    return out;
}

Json NoteComment::toJson() const {
    // Started as an array so that no mentions are written as [] and not as null.
    Json mentionList = Json::array();
    for (const QString& m : mentions) mentionList.push_back(m.toStdString());
    return Json{{"id", id.toStdString()},       {"user", user.toStdString()},   {"text", text.toStdString()},
                {"mentions", mentionList},      {"index", index},               {"length", length},
                {"quote", quote.toStdString()}, {"parent", parent.toStdString()}, {"at", at},
                {"resolved", resolved},         {"resolvedBy", resolvedBy.toStdString()}, {"gone", gone}};
}

namespace collab {

// Keeps the size and order of the list. Replies pass through unchanged because only a top
// comment's anchor is followed, and a comment already gone stays gone even if text is inserted at
// its place again.
QList<NoteComment> shiftComments(const QList<NoteComment>& comments, const Delta& change) {
    QList<NoteComment> out;
    out.reserve(comments.size());
    for (NoteComment c : comments) {
        if (c.isTop() && !c.gone) {
            if (const auto moved = shiftRange(change, c.index, c.length)) {
                c.index = moved->index;
                c.length = moved->length;
            } else {
                // The index keeps its last value, so commentThreads still sorts the thread by
                // where its text used to be.
                c.length = 0;
                c.gone = true;
            }
        }
        out.append(std::move(c));
    }
    return out;
}

QList<CommentThread> commentThreads(const QList<NoteComment>& comments) {
    QList<NoteComment> tops;
    for (const NoteComment& c : comments)
        if (c.isTop()) tops.append(c);
    // Document order first, then age. Tops at index 5 (at 200), 5 (at 100) and 2 come out as 2,
    // then the one at 100, then the one at 200; full ties keep their list order.
    std::stable_sort(tops.begin(), tops.end(), [](const NoteComment& a, const NoteComment& b) {
        return a.index != b.index ? a.index < b.index : a.at < b.at;
    });
    QList<CommentThread> out;
    for (const NoteComment& top : tops) {
        CommentThread t{top, {}};
        for (const NoteComment& c : comments)
            if (c.parent == top.id) t.replies.append(c);
        std::stable_sort(t.replies.begin(), t.replies.end(),
                         [](const NoteComment& a, const NoteComment& b) { return a.at < b.at; });
        out.append(std::move(t));
    }
    return out;
}

QList<MentionSpan> mentionSpans(const QString& text, const QStringList& names) {
    QStringList distinct;
    for (const QString& n : names)
        if (!n.isEmpty() && !distinct.contains(n)) distinct.append(n);
    // Longest first, because the search below takes the first name that fits: with "Ann" and "Ann
    // Lee", the text "@Ann Lee" must match the longer one.
    std::stable_sort(distinct.begin(), distinct.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // Without names the whole text is one plain span, even when it is empty; with names an empty
    // text gives an empty list.
    if (distinct.isEmpty()) return {MentionSpan{text, false}};
    QList<MentionSpan> out;
    // plainFrom marks where text not yet put out begins. For "hi @Ann!" and the name "Ann", the
    // hit at 3 puts out "hi " and "@Ann", both positions move to 7, and the rest "!" follows after
    // the loop.
    qsizetype plainFrom = 0, at = 0;
    while (at < text.size()) {
        if (text.at(at) == QLatin1Char('@')) {
            const QString* hit = nullptr;
            for (const QString& n : distinct)
                if (QStringView(text).mid(at + 1).startsWith(n)) {
                    hit = &n;
                    break;
                }
            if (hit) {
                if (at > plainFrom) out.append({text.mid(plainFrom, at - plainFrom), false});
                out.append({text.mid(at, hit->size() + 1), true});
                at += hit->size() + 1;
                plainFrom = at;
                continue;
            }
        }
        ++at;
    }
    if (plainFrom < text.size()) out.append({text.mid(plainFrom), false});
    return out;
}

// Looks only at the text left of the caret, from its last @. "hi @an" with the caret at 6 gives
// "an". A caret right after the @ gives an empty query, which differs from nullopt: a mention has
// begun but nothing is typed yet. White space after the @ ends the mention.
std::optional<QString> mentionQuery(const QString& text, int caret) {
    if (caret < 0 || caret > text.size()) return std::nullopt;
    const QString before = text.left(caret);
    const qsizetype at = before.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return std::nullopt;
    const QString query = before.mid(at + 1);
    for (const QChar ch : query)
        if (ch.isSpace()) return std::nullopt;
    return query;
}

}  // namespace collab

}  // namespace fenk::notes

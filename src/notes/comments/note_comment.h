#pragma once
// Inline comments of a note: the record, and the pure helpers that keep
// anchors on their text (shiftComments), order threads for the panel
// (commentThreads), cut a comment's text into plain and mention pieces
// (mentionSpans) and find the mention being typed (mentionQuery).
#include "notes/delta/delta.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fenk::notes {

struct NoteComment {
    QString id{};
    QString user{};
    QString text{};
    QString quote{};
    QString parent{};  // the top comment answered; "" for a top comment
    QString resolvedBy{};
    QStringList mentions{};
    qint64 index = 0;  // the anchor, in document positions
    qint64 length = 0;
    qint64 at = 0;  // ms since the epoch
    bool resolved = false;
    bool gone = false;  // the anchored text no longer exists

    bool isTop() const { return parent.isEmpty(); }
    bool operator==(const NoteComment&) const = default;

    static NoteComment fromJson(const Json& value);
    // The "comments" list of a reply: objects with a non-empty "id" only.
    static QList<NoteComment> listFrom(const Json& body);
    Json toJson() const;
};

struct CommentThread {
    NoteComment root{};
    QList<NoteComment> replies{};
};

struct MentionSpan {
    QString text{};
    bool mention = false;
    bool operator==(const MentionSpan&) const = default;
};

namespace collab {
QList<NoteComment> shiftComments(const QList<NoteComment>& comments, const Delta& change);
QList<CommentThread> commentThreads(const QList<NoteComment>& comments);
QList<MentionSpan> mentionSpans(const QString& text, const QStringList& names);
std::optional<QString> mentionQuery(const QString& text, int caret);
}  // namespace collab

}  // namespace fenk::notes

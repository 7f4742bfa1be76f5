#pragma once
// The comments of the one note open in an editor: loaded once (and again
// after every reconnect, since events missed while the stream was down are
// not replayed), merged with the live "comment" events and the replies of
// this user's own requests by id, and moved through every local and remote
// change of the document. Gives the ranges to highlight and the number of
// open threads.
#include "notes/comments/note_comment.h"
#include "notes/live/live_events.h"

#include <qcoro/qcorotask.h>

#include <QObject>

namespace fenk::api {
class BizApi;
}

namespace fenk::notes {

class NoteCommentsModel : public QObject {
    Q_OBJECT
public:
    NoteCommentsModel(api::BizApi& api, QString noteID, QObject* parent = nullptr);

    QCoro::Task<> load();
    void apply(const QString& op, const NoteComment& comment);
    void shift(const Delta& change);
    QCoro::Task<NoteComment> add(QString text, QStringList mentions, qint64 index = 0, qint64 length = 0,
                                 QString parent = {});
    QCoro::Task<> resolve(NoteComment comment, bool resolved);
    QCoro::Task<> remove(NoteComment comment);

    const QList<NoteComment>& comments() const { return comments_; }
    bool loaded() const { return loaded_; }
    QList<NoteSel> highlights() const;
    int openCount() const;

signals:
    void changed();

private:
    api::BizApi& api_;
    QString noteID_;
    QList<NoteComment> comments_;
    bool loaded_ = false;
    // Changes that arrived while a load was under way, replayed over its answer.
    bool loading_ = false;
    QList<std::pair<QString, NoteComment>> duringLoad_;
};

namespace comment_requests {
QCoro::Task<Json> noteComments(api::BizApi& biz, QString noteID);
QCoro::Task<Json> addNoteComment(api::BizApi& biz, QString noteID, qint64 index, qint64 length,
                                 QStringList mentions, QString parent, QString text);
QCoro::Task<Json> resolveNoteComment(api::BizApi& biz, QString commentID, bool resolved);
QCoro::Task<Json> deleteNoteComment(api::BizApi& biz, QString commentID);
}  // namespace comment_requests

}  // namespace fenk::notes

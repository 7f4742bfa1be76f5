/*
 * Holds one note's comment list and merges server answers and single changes into it. apply is the
 * common path: events handed in by the caller and the user's own successful requests go through
 * it, keyed by comment id, so their order of arrival does not create duplicates. load replaces the
 * list wholesale and then replays what apply recorded meanwhile. The coroutines watch the model
 * through a QPointer, since it may be destroyed while a request is pending.
 */
#include "notes/comments/note_comments_model.h"

#include "api/biz_api.h"

#include <QPointer>

namespace fenk::notes {

namespace comment_requests {

using api::BizApi;

QCoro::Task<Json> noteComments(BizApi& biz, QString noteID) {
    return biz._req("GET", BizApi::_n(noteID) + QStringLiteral("/comments"));
}

QCoro::Task<Json> addNoteComment(BizApi& biz, QString noteID, qint64 index, qint64 length, QStringList mentions,
                                 QString parent, QString text) {
    Json body{{"text", text.toStdString()}, {"index", index}, {"length", length}};
    // The parent is sent only for a reply, while "mentions" is always sent, as [] if there are
    // none.
    if (!parent.isEmpty()) body["parent"] = parent.toStdString();
    Json list = Json::array();
    for (const QString& m : mentions) list.push_back(m.toStdString());
    body["mentions"] = std::move(list);
    return biz._send("POST", BizApi::_n(noteID) + QStringLiteral("/comments"), std::move(body));
}

QCoro::Task<Json> resolveNoteComment(BizApi& biz, QString commentID, bool resolved) {
    return biz._send("POST", QStringLiteral("/note-comments/") + BizApi::seg(commentID) + QStringLiteral("/resolve"),
                     Json{{"resolved", resolved}});
}

QCoro::Task<Json> deleteNoteComment(BizApi& biz, QString commentID) {
    return biz._req("DELETE", QStringLiteral("/note-comments/") + BizApi::seg(commentID));
}

}  // namespace comment_requests

NoteCommentsModel::NoteCommentsModel(api::BizApi& api, QString noteID, QObject* parent)
    : QObject(parent), api_(api), noteID_(std::move(noteID)) {}

QCoro::Task<> NoteCommentsModel::load() {
    // After the await, members may be touched only once this pointer has been checked.
    QPointer<NoteCommentsModel> self(this);
    loading_ = true;
    duringLoad_.clear();
    Json body;
    bool ok = true;
    try {
        body = co_await comment_requests::noteComments(api_, noteID_);
    } catch (...) {
        ok = false;
    }
    if (!self) co_return;
    // Must be cleared before the replay, or apply would record the replayed changes again.
    loading_ = false;
    // A failed load is not reported to the caller: the list and loaded_ stay as they were and
    // changed() is not emitted.
    if (!ok) co_return;
    comments_ = NoteComment::listFrom(body);
    loaded_ = true;
    // Events that came in meanwhile may be newer than the answer.
    const auto replay = std::move(duringLoad_);
    duringLoad_.clear();
    // A comment deleted during the load may still be in the answer, for example, and its replayed
    // "delete" takes it out again.
    for (const auto& [op, c] : replay) apply(op, c);
    emit changed();
}

// "delete" removes the comment together with its replies. Every other op replaces the entry with
// the same id or appends a new one, so a comment that arrives both as an event and as a request's
// reply is held once. During a load the change is recorded and also applied at once, so the view
// does not wait for the answer.
void NoteCommentsModel::apply(const QString& op, const NoteComment& comment) {
    if (loading_) duringLoad_.append({op, comment});
    QList<NoteComment> next;
    if (op == QLatin1String("delete")) {
        for (const NoteComment& c : comments_)
            if (c.id != comment.id && c.parent != comment.id) next.append(c);
    } else {
        next = comments_;
        bool replaced = false;
        for (NoteComment& c : next)
            if (!replaced && c.id == comment.id) {
                c = comment;
                replaced = true;
            }
        if (!replaced) next.append(comment);
    }
    comments_ = std::move(next);
    emit changed();
}

void NoteCommentsModel::shift(const Delta& change) {
    if (comments_.isEmpty()) return;
    comments_ = collab::shiftComments(comments_, change);
    emit changed();
}

QCoro::Task<NoteComment> NoteCommentsModel::add(QString text, QStringList mentions, qint64 index, qint64 length,
                                                QString parent) {
    QPointer<NoteCommentsModel> self(this);
    const Json reply =
        co_await comment_requests::addNoteComment(api_, noteID_, index, length, mentions, parent, text);
    const NoteComment c = NoteComment::fromJson(reply);
    // A reply without an id is not merged, as later changes could not find it by id, but it is
    // still returned.
    if (self && !c.id.isEmpty()) apply(QStringLiteral("add"), c);
    co_return c;
}

QCoro::Task<> NoteCommentsModel::resolve(NoteComment comment, bool resolved) {
    QPointer<NoteCommentsModel> self(this);
    // A failed request throws here, before the list is touched, so the flag changes only once the
    // server has accepted it.
    co_await comment_requests::resolveNoteComment(api_, comment.id, resolved);
    if (!self) co_return;
    comment.resolved = resolved;
    apply(QStringLiteral("update"), comment);
}

QCoro::Task<> NoteCommentsModel::remove(NoteComment comment) {
    QPointer<NoteCommentsModel> self(this);
    co_await comment_requests::deleteNoteComment(api_, comment.id);
    // Takes the comment's replies out of the list as well, through the "delete" branch of apply.
    if (self) apply(QStringLiteral("delete"), comment);
}

QList<NoteSel> NoteCommentsModel::highlights() const {
    QList<NoteSel> out;
    // A top comment of length 0, which is what add's default range gives, covers no text and is
    // left out.
    for (const NoteComment& c : comments_)
        if (c.isTop() && !c.resolved && !c.gone && c.length >= 1) out.append({c.index, c.length});
    return out;
}

int NoteCommentsModel::openCount() const {
    int n = 0;
    // Counts threads, not comments. Unlike in highlights(), a thread whose text is gone still
    // counts until it is resolved.
    for (const NoteComment& c : comments_) n += c.isTop() && !c.resolved ? 1 : 0;
    return n;
}

}  // namespace fenk::notes

#include "moc_note_comments_model.cpp"

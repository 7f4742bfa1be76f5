#pragma once
// The actions on a post from any screen: like, comment, delete a post or a
// comment. Each publishes its result on the store's change stream, which
// redraws every open feed; like and comments show at once and are taken back
// when the server refuses (with a toast while the asking view is shown).
#include "ui/moments/moments_host.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

namespace fenk::ui::moments {

// The post's current copy: the store's, else the given one.
MomentPost currentCopy(const MomentPost& post);

// Overlapping taps: only the answer to the latest tap on a post counts.
QCoro::Task<> toggleLike(QPointer<QWidget> context, MomentPost post);
QCoro::Task<> deletePost(QPointer<QWidget> context, MomentPost post);
QCoro::Task<> deleteComment(QPointer<QWidget> context, MomentPost post, MomentComment comment);
// True when the server took the comment.
QCoro::Task<bool> sendComment(QPointer<QWidget> context, CommentTarget target, QString text);

// The id a comment carries while it is being sent.
bool isSending(const MomentComment& comment);
QString newSendingID();

}  // namespace fenk::ui::moments

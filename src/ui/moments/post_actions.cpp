/*
 * Carries out a user's action on a post as a coroutine: it edits the store's copy, waits for the
 * server, then stores the answer or undoes the edit. Deleting a post is the exception and changes
 * the store after the server has agreed. Answers and undos start from the copy cached at that
 * moment, not from the one the caller passed in, so a post that has left the cache stays out. Tap
 * counts and serials are plain statics shared by all views, so these calls belong on one thread.
 */
#include "ui/moments/post_actions.h"

#include <QHash>

#include "engine/clock.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/widgets/common.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;

namespace {
// Taps per post id, shared by every view of that post. A missing entry counts as 0, so the first
// tap is number 1.
QHash<QString, quint64>& likeTaps() {
    static QHash<QString, quint64> taps;
    return taps;
}
quint64 nextSerial() {
    static quint64 serial = 0;
    return ++serial;
}
std::optional<QString> me() {
    return chats::im().userID.get();
}
// After an await: a post deleted meanwhile is not brought back by a late answer.
void publishIfKnown(const QString& id, const std::function<MomentPost(const MomentPost&)>& change) {
    if (auto now = Moments::I().cached(id)) Moments::I().changed(id, change(*now));
}
// The pointer turns null if the widget dies during an await, so it is tested before the
// visibility.
void toastIfShown(const QPointer<QWidget>& context, const QString& text) {
    if (context && context->isVisible()) common::toast(context, text);
}
}  // namespace

// Each call draws a new serial, so two targets for the same post and comment can still be told
// apart.
CommentTarget CommentTarget::make(const MomentPost& post, std::optional<MomentComment> replyTo) {
    return {post, std::move(replyTo), nextSerial()};
}

MomentPost currentCopy(const MomentPost& post) {
    if (auto cached = Moments::I().cached(post.id)) return *cached;
    return post;
}

// The prefix must stay the same as the one newSendingID writes.
bool isSending(const MomentComment& comment) {
    return comment.id.startsWith(QLatin1String("tmp-"));
}

QString newSendingID() {
    // Microseconds alone can repeat for two quick comments; a counter cannot.
    static quint64 counter = 0;
    // At 1700000000123 ms the first id is "tmp-1700000000123000001": the time times 1000, then the
    // counter padded to three digits. The suffix wraps after 1000 ids, by which time the clock
    // part has normally moved on.
    return QStringLiteral("tmp-%1%2").arg(Clock::I().nowMs() * 1000).arg(++counter % 1000, 3, 10, QLatin1Char('0'));
}

QCoro::Task<> toggleLike(QPointer<QWidget> context, MomentPost post) {
    const auto user = me();
    if (!user) co_return;
    const QString id = post.id;
    // The direction comes from the cached copy, so a second tap from a view holding an old post
    // still reverses the first one.
    const bool on = !currentCopy(post).likedBy(*user);
    // Taken before the wait: if a second tap makes the count 2, tap 1 drops both its answer and
    // its error.
    const quint64 tap = ++likeTaps()[id];
    Moments::I().changed(id, fenk::moments::withLike(currentCopy(post), *user, on));
    try {
        auto job = chats::im().biz().likeMoment(id, on);
        const Json reply = co_await job;
        if (likeTaps().value(id) != tap) co_return;  // a later tap decides
        const MomentPost stored = MomentPost::fromJson(reply);
        publishIfKnown(id, [&](const MomentPost&) { return stored; });
    } catch (...) {
        if (likeTaps().value(id) != tap) co_return;
        // The undo flips just this user's like on the present copy; comments that came in during
        // the wait stay.
        publishIfKnown(id, [&](const MomentPost& now) { return fenk::moments::withLike(now, *user, !on); });
        toastIfShown(context, common::errText(std::current_exception()));
    }
}

QCoro::Task<> deletePost(QPointer<QWidget> context, MomentPost post) {
    auto asking = common::confirm(context, i18n::t("components.momentPost.deletePost"),
                                  {.ok = i18n::t("common.delete"), .danger = true});
    if (!co_await asking) co_return;
    try {
        auto job = chats::im().biz().deleteMoment(post.id);
        co_await job;
        // An empty post on the change stream means deleted, and each PostList holding the id drops
        // its row.
        Moments::I().changed(post.id, std::nullopt);
    } catch (...) {
        toastIfShown(context, common::errText(std::current_exception()));
    }
}

QCoro::Task<> deleteComment(QPointer<QWidget> context, MomentPost post, MomentComment comment) {
    auto asking = common::confirm(context, i18n::t("components.momentPost.deleteComment"),
                                  {.ok = i18n::t("common.delete"), .danger = true});
    if (!co_await asking) co_return;
    Moments::I().changed(post.id, fenk::moments::withoutComment(currentCopy(post), comment.id));
    try {
        auto job = chats::im().biz().deleteMomentComment(post.id, comment.id);
        co_await job;
    } catch (...) {
        // The comment goes back into the present copy of the post, unless the post itself has left
        // the cache by now.
        publishIfKnown(post.id, [&](const MomentPost& now) { return fenk::moments::withComment(now, comment); });
        toastIfShown(context, common::errText(std::current_exception()));
    }
}

QCoro::Task<bool> sendComment(QPointer<QWidget> context, CommentTarget target, QString text) {
    const auto user = me();
    if (!user) co_return false;
    // A reference into the coroutine's own by-value parameter, so it stays valid across the await.
    const MomentPost& post = target.post;
    MomentComment sending;
    sending.id = newSendingID();
    sending.user = *user;
    sending.replyTo = target.replyTo ? target.replyTo->user : QString();
    sending.text = text;
    sending.at = Clock::I().now().toUTC();
    Moments::I().changed(post.id, fenk::moments::withComment(currentCopy(post), sending));
    try {
        auto job = chats::im().biz().commentMoment(post.id, text, sending.replyTo);
        const Json reply = co_await job;
        const MomentComment stored = MomentComment::fromJson(reply);
        publishIfKnown(post.id, [&](const MomentPost& now) {
            // Both steps go out as one change, so no feed shows the temporary and the stored
            // comment together, or neither of them.
            return fenk::moments::withComment(fenk::moments::withoutComment(now, sending.id), stored);
        });
        co_return true;
    } catch (...) {
        publishIfKnown(post.id, [&](const MomentPost& now) { return fenk::moments::withoutComment(now, sending.id); });
        if (context)
            common::toast(context, i18n::t("components.momentList.commentFailed",
                                           {{"err", common::errText(std::current_exception())}}));
        co_return false;
    }
}

}  // namespace fenk::ui::moments

/*
 * Shows and hides a comment composer by following the host's target, so opening, cancelling and
 * sending all go through that one value. Setting a target makes follow build a new input; clearing
 * it makes hideBar tear the input down. text_ and last_ outlive the input, so a draft can return
 * with its target.
 */
#include "ui/moments/comment_bar.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/moments/post_actions.h"
#include "ui/widgets/comment_input_bar.h"
#include "ui/widgets/common.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;

namespace {
// No reply counts as an empty id, so a comment on a post and a reply under the same post are
// different threads with separate drafts.
bool sameThread(const CommentTarget& a, const CommentTarget& b) {
    return a.post.id == b.post.id && (a.replyTo ? a.replyTo->id : QString()) == (b.replyTo ? b.replyTo->id : QString());
}
}  // namespace

CommentBar::CommentBar(MomentsHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName("momentsCommentBar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
    host_.target.watch(this, [this](const std::optional<CommentTarget>& target) { follow(target); });
}

void CommentBar::follow(const std::optional<CommentTarget>& target) {
    if (!target) {
        hideBar(true);
        return;
    }
    // The old input is read before it is deleted: its text moves on for the same thread and is
    // dropped for another. After a hide there is no input, and text_ still holds what hideBar
    // saved.
    if (input_) text_ = input_->text();
    if (!last_ || !sameThread(*last_, *target)) text_.clear();
    last_ = target;
    delete input_;
    CommentInputBar::Options options;
    options.hint = target->replyTo
                       ? i18n::t("components.momentList.replyTo", {{"name", Moments::I().nameOf(target->replyTo->user)}})
                       : i18n::t("components.momentPost.comment");
    options.onSend = [this] { send(); };
    options.onCancel = [this] { host_.target.set(std::nullopt); };
    const QString me = chats::im().userID.get().value_or(QString());
    options.userId = me;
    options.userName = Moments::I().nameOf(me);
    options.userFace = Moments::I().faceOf(me);
    input_ = new CommentInputBar(options, this);
    input_->field()->setPlainText(text_);
    input_->field()->installEventFilter(this);
    layout()->addWidget(input_);
    setVisible(true);
    QTimer::singleShot(0, input_, [field = QPointer<QPlainTextEdit>(input_->field())] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

void CommentBar::hideBar(bool keepText) {
    if (input_) {
        if (keepText) text_ = input_->text();
        input_->field()->removeEventFilter(this);
        input_->deleteLater();
        input_ = nullptr;
    }
    setVisible(false);
}

bool CommentBar::eventFilter(QObject* watched, QEvent* event) {
    if (input_ && watched == input_->field() && event->type() == QEvent::FocusOut && host_.target.get() &&
        input_->text().trimmed().isEmpty()) {
        // An empty bar closes when the user looks elsewhere.
        QTimer::singleShot(0, this, [this] {
            // By now the focus may be back or the input replaced, so the conditions are tested
            // afresh.
            if (input_ && !input_->field()->hasFocus() && input_->text().trimmed().isEmpty())
                host_.target.set(std::nullopt);
        });
    }
    return QWidget::eventFilter(watched, event);
}

void CommentBar::send() {
    const auto target = host_.target.get();
    if (!target || !input_) return;
    const QString text = input_->text().trimmed();
    if (text.isEmpty()) return;
    // The length is in UTF-16 units after trimming: an emoji of two units counts twice, so 150 of
    // them just fit.
    if (text.size() > kMaxUnits) {
        common::toast(this, i18n::t("app.moments.widgets.commentTooLong", {{"n", kMaxUnits}}));
        return;
    }
    // The field is emptied before the target is cleared, because hideBar reads it back into text_
    // and would keep the sent comment as a draft.
    input_->field()->clear();
    text_.clear();
    host_.target.set(std::nullopt);
    sendComment(QPointer<QWidget>(parentWidget()), *target, text);
}

}  // namespace fenk::ui::moments

#include "moc_comment_bar.cpp"

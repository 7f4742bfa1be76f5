/*
 * Shows an avatar, a text field and a send button in a row, and hands sending and cancelling to
 * callbacks in options_. The button and the Enter key both end in send(), which asks ready()
 * before it calls onSend. Text changes, focus changes and setSending() all go through refresh(),
 * which derives the look of both controls from the text, the focus and options_.sending. Sending
 * leaves the text in the field.
 */
#include "ui/widgets/comment_input_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"

namespace fenk::ui {

CommentInputBar::CommentInputBar(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName("commentInputBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(new Avatar(options_.userId, options_.userName, options_.userFace, 32, this), 0,
                   Qt::AlignBottom);
    field_ = new QPlainTextEdit(this);
    field_->setObjectName(options_.fieldKey);
    field_->setPlaceholderText(options_.hint);
    field_->setFont(uiFont(15));
    field_->setTabChangesFocus(true);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->installEventFilter(this);
    row->addWidget(field_, 1, Qt::AlignBottom);
    send_ = new QToolButton(this);
    send_->setObjectName(options_.sendKey);
    send_->setToolTip(i18n::t("common.send"));
    send_->setFixedSize(40, 40);
    send_->setText(QStringLiteral("➤"));
    row->addWidget(send_, 0, Qt::AlignBottom);
    connect(send_, &QToolButton::clicked, this, [this] { send(); });
    // The limit counts UTF-16 units: with maxLength 5, pasting "abcdefg" leaves "abcde".
    // setPlainText emits textChanged again, but the nested call finds the text within the limit
    // and only refreshes. The cursor is then put at the end, since replacing the text loses its
    // place.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        if (options_.maxLength && field_->toPlainText().size() > *options_.maxLength) {
            QTextCursor c = field_->textCursor();
            field_->setPlainText(field_->toPlainText().left(*options_.maxLength));
            c.movePosition(QTextCursor::End);
            field_->setTextCursor(c);
        }
        refresh();
    });
    // Nothing has fired yet, so the first styling and height are set by hand; field_ and send_
    // must both exist by now.
    refresh();
}

bool CommentInputBar::ready() const {
    return !field_->toPlainText().trimmed().isEmpty() && !options_.sending;
}

void CommentInputBar::setSending(bool sending) {
    options_.sending = sending;
    refresh();
}

// The button stays enabled while the text is blank, so the check for something to send is made
// here, for clicks and Enter alike.
void CommentInputBar::send() {
    if (ready() && options_.onSend) options_.onSend();
}

void CommentInputBar::refresh() {
    const Tg& tg = TgX::tg(this);
    field_->setEnabled(!options_.sending);
    // Read after setEnabled, because disabling the field takes its focus away.
    const bool focused = field_->hasFocus();
    field_->setStyleSheet(QString("QPlainTextEdit { background: %1; border: %2px solid %3;"
                                  " border-radius: 20px; padding: 6px 12px; color: %4; }")
                              .arg(tg.bgGrouped.name())
                              .arg(focused ? 1.5 : 0.5)
                              .arg((focused ? tg.accent : tg.line).name(), tg.textMain.name()));
    QPalette pal = field_->palette();
    pal.setColor(QPalette::PlaceholderText, tg.textMuted);
    field_->setPalette(pal);
    // 1 to 4 lines, growing with the text.
    const int lineHeight = field_->fontMetrics().lineSpacing();
    // The layout of a QPlainTextEdit reports the document height in lines, not pixels, so it can
    // be clamped as a line count; wrapped lines count too.
    const int lines = std::clamp(int(field_->document()->size().height()), 1, 4);
    // The extra 16 covers the 6px stylesheet padding above and below plus the border. Two lines of
    // 20px with a document margin of 4 give 40 + 8 + 16 = 64.
    field_->setFixedHeight(lines * lineHeight + 2 * int(field_->document()->documentMargin()) + 16);
    send_->setEnabled(!options_.sending);
    send_->setText(options_.sending ? QStringLiteral("…") : QStringLiteral("➤"));
    send_->setStyleSheet(
        ready() ? QString("QToolButton { background: %1; color: %2; border-radius: 20px;"
                          " font-size: 18px; }")
                      .arg(tg.accent.name(), tg.onAccent.name())
                : QString("QToolButton { background: transparent; color: %1; border: none;"
                          " font-size: 18px; }")
                      .arg(tg.textMuted.name()));
}

bool CommentInputBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        // Qt has already moved the focus when these events arrive, so refresh() sees the new state
        // through hasFocus().
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) refresh();
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && options_.onCancel) {
                options_.onCancel();
                return true;
            }
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Shift+Enter falls through to the field, which breaks the line.
            if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
                send();
                return true;  // Enter never inserts a line break
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommentInputBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Tg& tg = TgX::tg(this);
    p.fillRect(rect(), tg.bg);
    QPen pen(tg.line);
    pen.setWidthF(0.5);
    p.setPen(pen);
    p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}

}  // namespace fenk::ui

#include "moc_comment_input_bar.cpp"

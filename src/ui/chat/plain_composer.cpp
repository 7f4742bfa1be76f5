/*
 * A one-line message input with a send button, either of which can be replaced by a text saying
 * why writing is not possible. Enter and the button both lead to send(), which hands the trimmed
 * text out through a signal and leaves delivery to the receiver. setDisabledReason() switches
 * between the two looks.
 */
#include "ui/chat/plain_composer.h"

#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace fenk::ui::chat {

PlainComposer::PlainComposer(QWidget* parent) : QWidget(parent) {
    setObjectName("composer");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    input_ = new QLineEdit;
    input_->setObjectName("composerInput");
    input_->setPlaceholderText(i18n::t("app.chat.composer.hint"));
    input_->setFont(uiFont(15));
    input_->setMinimumHeight(38);
    input_->setMaxLength(4000);
    sendButton_ = new QPushButton(i18n::t("app.chat.composer.send"));
    sendButton_->setObjectName("composerSend");
    sendButton_->setFont(uiFont(14, 600));
    sendButton_->setMinimumHeight(38);
    reason_ = new QLabel;
    reason_->setObjectName("composerReason");
    reason_->setAlignment(Qt::AlignCenter);
    reason_->hide();
    row->addWidget(input_, 1);
    row->addWidget(sendButton_);
    row->addWidget(reason_, 1);
    connect(input_, &QLineEdit::returnPressed, this, &PlainComposer::send);
    connect(sendButton_, &QPushButton::clicked, this, &PlainComposer::send);
    // Qt emits this for the user's own edits only, so setText() and the clear() in send() do not
    // trigger it.
    connect(input_, &QLineEdit::textEdited, this, &PlainComposer::textEdited);
}

QString PlainComposer::text() const {
    return input_->text();
}

void PlainComposer::setText(const QString& text) {
    input_->setText(text);
}

void PlainComposer::setDisabledReason(const std::optional<QString>& reason) {
    // Only visibility changes, so a draft survives and returns with the input. The test is for a
    // present reason: even an empty string hides the input.
    input_->setVisible(!reason);
    sendButton_->setVisible(!reason);
    reason_->setVisible(bool(reason));
    reason_->setText(reason.value_or(QString()));
}

void PlainComposer::takeFocus() {
    if (input_->isVisible()) input_->setFocus(Qt::OtherFocusReason);
}

void PlainComposer::send() {
    const QString text = input_->text().trimmed();
    if (text.isEmpty()) return;
    // Cleared before the signal, so text that a receiver puts back with setText() is not wiped.
    input_->clear();
    emit sendText(text);
}

void PlainComposer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Tg& tg = TgX::tg(this);
    p.fillRect(rect(), tg.bg);
    p.setPen(tg.line);
    p.drawLine(rect().topLeft(), rect().topRight());
}

}  // namespace fenk::ui::chat

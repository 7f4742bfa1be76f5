/*
 * Keeps a text in a controller and mirrors it to and from bound fields; WithController owns such a
 * controller and builds its content around it.
 */
#include "ui/widgets/common_with_controller.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace fenk::common {

void TextController::setText(const QString& text) {
    // Ends the two-way echo: typing reaches setText, the signal goes back to the field, and equal
    // text stops there.
    if (text == text_) return;
    text_ = text;
    emit textChanged(text_);
}

void TextController::bind(QLineEdit* field) {
    field->setText(text_);
    connect(field, &QLineEdit::textChanged, this, &TextController::setText);
    connect(this, &TextController::textChanged, field, [field](const QString& t) {
        // Setting the same text again would move the cursor while the user types.
        if (field->text() != t) field->setText(t);
    });
}

void TextController::bind(QPlainTextEdit* field) {
    field->setPlainText(text_);
    connect(field, &QPlainTextEdit::textChanged, this,
            [this, field] { setText(field->toPlainText()); });
    connect(this, &TextController::textChanged, field, [field](const QString& t) {
        if (field->toPlainText() != t) field->setPlainText(t);
    });
}

WithController::WithController(const QString& initial, Builder builder, QWidget* parent)
    : QWidget(parent), controller_(new TextController(initial, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The builder runs inside the constructor and may return null, which leaves the view empty.
    if (builder)
        if (auto* view = builder(this, controller_)) layout->addWidget(view);
}

}  // namespace fenk::common

#include "moc_common_with_controller.cpp"

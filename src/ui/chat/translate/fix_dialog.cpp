/*
 * Builds the correction dialog and waits for its answer. Cancel closes it with no value and Done
 * with the trimmed text, which the coroutine returns to its caller; the field keeps itself within
 * kMaxFix while the user types.
 */
#include "ui/chat/translate/fix_dialog.h"

#include "services/i18n.h"
#include "ui/chat/translate/chat_translation.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::chat::translate {

namespace {

// The name serves lookups and the variant property the style sheet. Auto-default is off because in
// a QDialog Enter could otherwise press the button.
QPushButton* fixDialogButton(const QString& name, const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

QCoro::Task<std::optional<QString>> askFixedTranslation(QWidget* context, QString initial) {
    // Without an overlay there is nowhere to show the dialog; leaving before the widgets are made
    // keeps them from being leaked.
    if (!Overlay::of(context)) co_return std::nullopt;
    auto* frame = new QWidget;
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new QLabel(i18n::t("translate.fixTitle"));
    title->setObjectName("dialogTitle");
    title->setProperty("role", "headline");
    col->addWidget(title);
    col->addSpacing(14);
    auto* field = new QPlainTextEdit;
    field->setObjectName("fix-input");
    field->setPlaceholderText(i18n::t("translate.fixPlaceholder"));
    // Cut here as well, because the handler below is connected only after this text is set.
    field->setPlainText(initial.left(ChatTranslation::kMaxFix));
    field->setFont(uiFont(15));
    const int line = QFontMetrics(field->font()).lineSpacing();
    // With a line spacing of 20 the field may be 56 to 116 high.
    field->setMinimumHeight(2 * line + 16);
    field->setMaximumHeight(5 * line + 16);
    // At most 200 characters: longer input (typed or pasted) is cut.
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] {
        const QString t = field->toPlainText();
        // The setPlainText below emits textChanged again; that nested call ends here because the
        // text then fits.
        if (t.size() <= ChatTranslation::kMaxFix) return;
        QTextCursor c = field->textCursor();
        // setPlainText moves the cursor to the start, so its place is restored: after a paste
        // ending at 230 it goes to 200.
        const int pos = std::min<int>(c.position(), ChatTranslation::kMaxFix);
        field->setPlainText(t.left(ChatTranslation::kMaxFix));
        c = field->textCursor();
        c.setPosition(pos);
        field->setTextCursor(c);
    });
    col->addWidget(field);
    col->addSpacing(6);
    auto* hint = new QLabel(i18n::t("translate.fixHint"));
    hint->setObjectName("fix-hint");
    hint->setProperty("role", "muted");
    hint->setWordWrap(true);
    col->addWidget(hint);
    col->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    auto* cancel = fixDialogButton("fix-cancel", i18n::t("common.cancel"), "plain");
    auto* done = fixDialogButton("fix-done", i18n::t("common.done"), "text");
    row->addWidget(cancel);
    row->addWidget(done);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeModal(cancel, {}); });
    // An emptied field gives an empty string, not "no value"; _fixTranslation drops it.
    QObject::connect(done, &QPushButton::clicked, done,
                     [done, field] { closeModal(done, field->toPlainText().trimmed()); });
    // Started before the focus is set, so the field is already part of the dialog, and awaited
    // only afterwards.
    auto asking = showDialog<QString>(context, frame);
    field->setFocus(Qt::PopupFocusReason);
    co_return co_await std::move(asking);
}

}  // namespace fenk::ui::chat::translate

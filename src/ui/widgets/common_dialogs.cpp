/*
 * Builds the yes/no question and the one-line text question as coroutines that wait for a modal to
 * close. Both make their buttons with dialogButton, arrange them with dialogFrame and pass the
 * frame to showDialog. A button click ends the wait through closeModal, whose value becomes the
 * answer. A dialog closed without a value counts as a refusal in confirm and as nothing in prompt.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/widgets/common.h"
#include "ui/widgets/common_with_controller.h"

namespace fenk::common {
namespace {

// Made without a parent; the button gets one when dialogFrame puts it into its layout.
QPushButton* dialogButton(const QString& name, const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    // An auto-default button can be pressed by Enter inside a QDialog. prompt handles Enter itself
    // through returnPressed.
    b->setAutoDefault(false);
    return b;
}

// Title, optional body, a free slot, then the buttons on the right.
QWidget* dialogFrame(const QString& title, const QString& body, QWidget* slot, QPushButton* cancel,
                     QPushButton* ok) {
    auto* frame = new QWidget;
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName("dialogTitle");
    titleLabel->setProperty("role", "headline");
    titleLabel->setWordWrap(true);
    col->addWidget(titleLabel);
    if (!body.isEmpty()) {
        auto* bodyLabel = new QLabel(body);
        bodyLabel->setObjectName("dialogBody");
        bodyLabel->setProperty("role", "soft");
        bodyLabel->setWordWrap(true);
        bodyLabel->setStyleSheet("font-size: 15px;");
        col->addSpacing(10);
        col->addWidget(bodyLabel);
    }
    // confirm passes no slot and prompt passes no body, so each spacing is added only together
    // with its widget.
    if (slot) {
        col->addSpacing(14);
        col->addWidget(slot);
    }
    col->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    return frame;
}

}  // namespace

// title and options are taken by value so that the coroutine owns them across the await; context
// is used only before it.
QCoro::Task<bool> confirm(const QWidget* context, QString title, ConfirmOptions options) {
    auto* cancel = dialogButton("confirmCancel", i18n::t("common.cancel"), "plain");
    auto* ok =
        dialogButton("confirmOk", options.ok.isEmpty() ? i18n::t("common.confirm") : options.ok,
                     options.danger ? "danger" : "text");
    auto* frame = dialogFrame(title, options.body, nullptr, cancel, ok);
    QObject::connect(cancel, &QPushButton::clicked, cancel,
                     [cancel] { ui::closeModal(cancel, false); });
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] { ui::closeModal(ok, true); });
    auto dialog = ui::showDialog<bool>(context, frame);
    const auto answer = co_await std::move(dialog);
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<QString>> prompt(const QWidget* context, QString title, int maxLength,
                                           PromptOptions options) {
    // Checked before any widget is built, since the widgets below start without a parent to delete
    // them.
    if (!ui::Overlay::of(context)) co_return std::nullopt;
    QLineEdit* field = nullptr;
    // The builder captures locals by reference, which works because the WithController constructor
    // runs it before returning. For the same reason field is set by the time it is connected
    // below.
    auto* holder = new WithController(options.initial, [&](WithController*, TextController* c) {
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        field = new QLineEdit;
        field->setObjectName("promptField");
        field->setPlaceholderText(options.hint);
        field->setMaxLength(maxLength);
        c->bind(field);
        auto* counter = new QLabel;
        counter->setObjectName("promptCounter");
        counter->setProperty("role", "muted");
        counter->setAlignment(Qt::AlignRight);
        auto count = [counter, maxLength](const QString& t) {
            counter->setText(QStringLiteral("%1/%2").arg(t.size()).arg(maxLength));
        };
        // The controller signals only changes, so the first count is set by hand: "abc" with a
        // limit of 20 shows "3/20".
        count(field->text());
        QObject::connect(c, &TextController::textChanged, counter, count);
        col->addWidget(field);
        col->addWidget(counter);
        return box;
    });
    auto* cancel = dialogButton("promptCancel", i18n::t("common.cancel"), "plain");
    auto* ok = dialogButton("promptOk", i18n::t("common.confirm"), "text");
    auto* frame = dialogFrame(title, {}, holder, cancel, ok);
    QObject::connect(cancel, &QPushButton::clicked, cancel,
                     [cancel] { ui::closeModal(cancel, {}); });
    // The text comes from the controller, not from the field. Confirming a blank field gives an
    // empty string, which callers can tell from the nullopt of a cancel.
    auto submit = [ok, holder] { ui::closeModal(ok, holder->controller()->text().trimmed()); };
    QObject::connect(ok, &QPushButton::clicked, ok, submit);
    QObject::connect(field, &QLineEdit::returnPressed, ok, submit);
    auto done = ui::showDialog<QString>(context, frame);
    // Focus is set between showing the dialog and awaiting it; after the await the dialog has
    // already been answered.
    if (field) field->setFocus(Qt::PopupFocusReason);
    co_return co_await std::move(done);
}

}  // namespace fenk::common

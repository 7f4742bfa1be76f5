// Changing the vault password (the vault key stays, only its wrapping is
// new) and resetting a forgotten vault.
#include "ui/vault/vault_view.h"

#include "api/biz_api.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme_controller.h"
#include "ui/vault/vault_tries.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::vault {

using i18n::t;
namespace vc = vault_crypto;

namespace {

// The field has no parent yet; adding it to the dialog's layout hands it to the frame.
QLineEdit* dialogPasswordField(const char* name, const QString& label) {
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(label);
    field->setEchoMode(QLineEdit::Password);
    // Asks input methods to show no suggestions and to keep what is typed out of their learned
    // words.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // 8226 is U+2022, the bullet, so the mask looks the same whatever the platform style would
    // pick.
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    field->setMinimumHeight(38);
    return field;
}

QPushButton* dialogAction(const char* name, const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    // In a QDialog, Enter in a text field presses an auto-default button; here a button has to be
    // chosen on purpose.
    b->setAutoDefault(false);
    return b;
}

QLabel* dialogHeading(const QString& text) {
    auto* heading = new QLabel(text);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setProperty("role", "headline");
    return heading;
}

}  // namespace

// The password-change dialog's own state: busy while it checks and sends.
struct VaultChangeForm {
    // The struct is copied by value into the click handler and into confirmChange(); the copies
    // point at the same widgets, which live only as long as the frame.
    QWidget* frame = nullptr;
    QLineEdit* old = nullptr;
    QLineEdit* fresh = nullptr;
    QLineEdit* again = nullptr;
    QLabel* error = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;
    void setBusy(bool busy) const {
        cancel->setEnabled(!busy);
        ok->setEnabled(!busy);
    }
    // Empty text hides the label, so showError({}) is how an old message is cleared.
    void showError(const QString& text) const {
        error->setText(text);
        error->setVisible(!text.isEmpty());
    }
};

// Checks the old password, wraps the key under the new one, sends the record and only then updates
// the view. It is static and takes a QPointer because the view can go while it waits; the dialog
// can go separately, so self and open are tested on their own after each wait.
QCoro::Task<> VaultView::confirmChange(QPointer<VaultView> self, VaultChangeForm form) {
    Alive open(form.frame);
    // Copied before the first co_await, since the field may be gone by the time the key is
    // wrapped.
    const QString fresh = form.fresh->text();
    // Length is judged first: "abc12" has 5 characters and gets the too-short message even if the
    // repeat differs too; "abc123" repeated as "abc124" gets the mismatch message.
    if (fresh.size() < 6 || form.again->text() != fresh) {
        form.showError(t(fresh.size() < 6 ? "vault.pwdShort" : "vault.pwdMismatch"));
        co_return;
    }
    // A lock while the dialog is open resets key_, which leaves nothing to wrap.
    if (!self || !self->key_ || !self->keyRecord_) co_return;
    form.setBusy(true);
    form.showError({});
    // Record, key and iteration count are taken out of the view before the first wait, because a
    // lock may reset key_ or the view may be destroyed in between.
    const api::VaultKey current = *self->keyRecord_;
    const fenk::vault::SecretBytes key = *self->key_;
    const int iterations = self->iterations_;
    try {
        // The old password is checked only; the key in memory is what gets wrapped anew.
        auto checking = vc::unwrapVaultKey(current, form.old->text());
        (void)co_await std::move(checking);
    } catch (const fenk::vault::VaultDecryptException&) {
        // A failed unwrap is reported as a wrong old password, and the dialog stays open for
        // another try; other errors show their own text below.
        if (open) {
            form.setBusy(false);
            form.showError(t("vault.oldWrong"));
        }
        co_return;
    } catch (const std::exception& e) {
        if (open) {
            form.setBusy(false);
            form.showError(common::errText(e));
        }
        co_return;
    }
    try {
        auto wrapping = vc::wrapVaultKey(key, fresh, iterations);
        const api::VaultKey record = co_await std::move(wrapping);
        // The API is reached through the view, so without it nothing is sent and the old record
        // stays in force.
        if (!self) co_return;
        // The replaced wrapping goes along with the new record; it comes from the same copy the
        // old password was just checked against.
        auto sending = self->env_.biz->changeVaultKey(record, current.wrapped);
        co_await std::move(sending);
        // Set only after the call succeeded: if it throws, the view keeps the old record, and the
        // old password still fits it.
        if (self) self->keyRecord_ = record;
        // The value true ends the wait in changePassword(), which then shows the toast.
        if (open) closeModal(form.frame, true);
    } catch (const std::exception& e) {
        if (open) {
            form.setBusy(false);
            form.showError(common::errText(e));
        }
    }
}

// Builds the dialog and waits for its result; the change itself runs in confirmChange(), started
// by the confirm button, so a failed try can leave the dialog open.
QCoro::Task<> VaultView::changePassword() {
    if (!key_ || !keyRecord_) co_return;
    Alive alive(this);
    VaultChangeForm form;
    form.frame = new QWidget;
    form.frame->setObjectName(QStringLiteral("vault-change-dialog"));
    auto* col = new QVBoxLayout(form.frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(dialogHeading(t("vault.changePwd")));
    form.old = dialogPasswordField("vault-old", t("vault.oldPwd"));
    form.fresh = dialogPasswordField("vault-new", t("vault.newPwd"));
    form.again = dialogPasswordField("vault-new2", t("vault.newPwd2"));
    for (QLineEdit* f : {form.old, form.fresh, form.again}) col->addWidget(f);
    form.error = new QLabel;
    form.error->setObjectName(QStringLiteral("vault-change-error"));
    form.error->setProperty("role", "danger");
    form.error->setWordWrap(true);
    form.error->hide();
    col->addWidget(form.error);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    form.cancel = dialogAction("vault-change-cancel", t("common.cancel"), "plain");
    form.ok = dialogAction("vault-change-ok", t("common.confirm"), "text");
    row->addWidget(form.cancel);
    row->addWidget(form.ok);
    col->addLayout(row);
    // Closing without a value makes the awaited optional empty, so no success toast follows.
    QObject::connect(form.cancel, &QPushButton::clicked, form.cancel, [c = form.cancel] { closeModal(c, {}); });

    QPointer<VaultView> self(this);
    // A slot cannot await, so the coroutine is detached; self and form are captured by value
    // because the click comes after this code has moved on.
    QObject::connect(form.ok, &QPushButton::clicked, form.ok,
                     [self, form] { fenk::detach(confirmChange(self, form), "vault password change"); });
    auto asking = showDialog<bool>(this, form.frame);
    // A QCoro task starts running when called, so the dialog is already set up here and can take
    // the focus before the wait begins.
    form.old->setFocus();
    const std::optional<bool> changed = co_await std::move(asking);
    if (alive && changed) common::toast(this, t("vault.changed"));
}

// Asks for a typed word before the reset, and clears local state only once the server call has
// succeeded.
QCoro::Task<> VaultView::forgot() {
    Alive alive(this);
    const QString word = t("vault.resetWord");
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("vault-reset-dialog"));
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(dialogHeading(t("vault.resetTitle")));
    auto* warn = new QLabel(t("vault.resetWarn"));
    warn->setProperty("role", "danger");
    warn->setWordWrap(true);
    col->addWidget(warn);
    auto* typed = new QLineEdit;
    typed->setObjectName(QStringLiteral("vault-reset-word"));
    typed->setPlaceholderText(t("vault.resetTypePh", {{"word", word}}));
    typed->setMinimumHeight(38);
    col->addWidget(typed);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = dialogAction("vault-reset-cancel", t("common.cancel"), "plain");
    auto* ok = dialogAction("vault-reset-ok", t("vault.resetTitle"), "danger");
    ok->setEnabled(false);
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    // Spaces around the word are ignored but case counts: if the word were "RESET", " RESET "
    // would enable the button and "reset" would not.
    QObject::connect(typed, &QLineEdit::textChanged, ok, [ok, word](const QString& text) { ok->setEnabled(text.trimmed() == word); });
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeModal(cancel, {}); });
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] { closeModal(ok, true); });
    auto asking = showDialog<bool>(this, frame);
    typed->setFocus();
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Cancelling gives an empty optional; the view may also have gone while the dialog was open.
    if (!confirmed || !alive) co_return;
    try {
        auto resetting = env_.biz->resetVault();
        co_await std::move(resetting);
        if (!alive) co_return;
        // Ends any running wait too, so wrong tries on the old vault do not hold up the next one.
        vaultTries().right();
        // No redraw yet: keyRecord_ is still set, so refresh() would show the unlock form for a
        // vault that is gone. With the record reset below, mode() gives setup.
        lock(false);
        keyRecord_.reset();
        formError_.clear();
        refresh();
        common::toast(this, t("vault.resetDone"));
    } catch (const std::exception& e) {
        // When the call throws, key, record and items are untouched and the vault stays as it was.
        if (alive) common::toast(this, common::errText(e));
    }
}

}  // namespace fenk::ui::vault

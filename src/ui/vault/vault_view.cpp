/*
 * Keeps the vault's state and shows the page that fits it. mode() derives the page from loading_,
 * loadError_, keyRecord_ and key_, and refresh() copies the state into the widgets, so members are
 * changed first and refresh() is called after. loadKey() fetches the record when the view is
 * built; with a record present, key_ alone decides between the unlock form and the grid. lock()
 * drops the key and what was decrypted with it but keeps the record.
 */
#include "ui/vault/vault_view.h"

#include "api/biz_api.h"
#include "engine/app_lifecycle.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/vault/vault_grid.h"
#include "ui/vault/vault_temp.h"
#include "ui/widgets/common.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace fenk::ui::vault {

using i18n::t;

VaultView::VaultView(VaultEnv env, int iterations, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), iterations_(iterations) {
    setObjectName(QStringLiteral("vaultView"));
    stack_ = new QStackedLayout(this);
    // Must come before refresh(), which uses most of the widgets without a null check.
    buildForms();
    lifecycleObserver_ = AppLifecycle::I().addObserver([this](AppLifecycleState s) { onLifecycle(int(s)); });
    // Whatever an earlier run left decrypted goes before anything is shown.
    wipeVaultTempSoon();
    refresh();
    launch(this, loadKey());
}

VaultView::~VaultView() {
    // The observer captured this, so it has to go before the view does.
    AppLifecycle::I().removeObserver(lifecycleObserver_);
    lock(false);
}

// The order matters: while loading, or after a failed load, keyRecord_ may be empty too, and that
// must not be taken for a vault not yet set up.
VaultView::Mode VaultView::mode() const {
    if (loading_) return Mode::loading;
    if (loadError_) return Mode::loadFailed;
    if (!keyRecord_) return Mode::setup;
    if (!key_) return Mode::unlock;
    return Mode::grid;
}

void VaultView::onLifecycle(int state) {
    // awayCount_ is above 0 while away() runs an operation, which keeps the vault open behind a
    // system dialog.
    const auto s = AppLifecycleState(state);
    // Only really leaving locks: losing the focus (inactive) or a system dialog does not.
    if ((s == AppLifecycleState::Hidden || s == AppLifecycleState::Paused) && awayCount_ == 0 && unlocked())
        lock();
}

void VaultView::lock(bool rebuild) {
    if (key_) key_->wipe();
    key_.reset();
    // A number taken before the lock no longer matches, which marks work begun under the earlier
    // unlock as stale.
    ++generation_;
    items_.clear();
    metaCache_.clear();
    thumbCache_.clear();
    metaPending_.clear();
    thumbPending_.clear();
    busyText_.clear();
    if (passwordField_) passwordField_->clear();
    if (confirmField_) confirmField_->clear();
    if (unlockField_) unlockField_->clear();
    wipeVaultTempSoon();
    // The destructor passes false, so nothing is redrawn while the view is being torn down.
    if (rebuild && isOpen(this)) refresh();
}

void VaultView::setFormError(const QString& text) {
    formError_ = text;
    refresh();
}

void VaultView::refresh() {
    const Mode m = mode();
    QWidget* page = m == Mode::loading      ? loadingPage_
                    : m == Mode::loadFailed ? errorPage_
                    : m == Mode::setup      ? setupPage_
                    : m == Mode::unlock     ? unlockPage_
                                            : gridPage_;
    if (errorText_) errorText_->setText(loadError_.value_or(QString()));
    for (QLabel* error : {setupError_, unlockError_}) {
        error->setText(formError_);
        error->setVisible(!formError_.isEmpty());
    }
    understoodBox_->setChecked(understood_);
    setupButton_->setText(t(working_ ? "vault.unlocking" : "vault.setupBtn"));
    setupButton_->setEnabled(understood_ && !working_);
    unlockButton_->setText(t(working_ ? "vault.unlocking" : "vault.unlock"));
    unlockButton_->setEnabled(!working_);
    forgotButton_->setEnabled(!working_);
    countLabel_->setText(busyText_.isEmpty() ? t("vault.count", {{"n", QString::number(items_.size())}}) : busyText_);
    addButton_->setEnabled(busyText_.isEmpty());
    emptyAdd_->setEnabled(busyText_.isEmpty());
    emptyBox_->setVisible(items_.isEmpty());
    grid_->setVisible(!items_.isEmpty());
    grid_->setItems(items_);
    // Focus moves only when the page changes; later refreshes leave it where the user put it.
    if (stack_->currentWidget() != page) {
        stack_->setCurrentWidget(page);
        if (page == unlockPage_) unlockField_->setFocus();
    }
    emit stateChanged();
}

QCoro::Task<> VaultView::loadKey() {
    Alive alive(this);
    loading_ = true;
    loadError_.reset();
    refresh();
    try {
        auto asking = env_.biz->vaultKey();
        auto record = co_await std::move(asking);
        if (!alive) co_return;
        keyRecord_ = std::move(record);
    } catch (const std::exception& e) {
        if (!alive) co_return;
        // Falls through to the lines below, so loading_ is cleared on failure as well and mode()
        // can reach loadFailed.
        loadError_ = common::errText(e);
    }
    loading_ = false;
    refresh();
}

}  // namespace fenk::ui::vault

#include "moc_vault_view.cpp"

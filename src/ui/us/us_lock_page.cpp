/*
 * Builds the PIN widgets and carries each entered PIN to the lock of the shared UsSpace. askUsPin
 * is the dialog used by the settings block and by openUsWithPin, while UsUnlock and UsForgotPage
 * have fields of their own. Answers come back as a PinResult: callers test isOk first and
 * otherwise turn it into text, mostly through pinMessage. The settings block draws itself from the
 * lock's state and is rebuilt when that changes, so its controls show what the lock holds and not
 * what was just clicked. Work that waits is started with launch and checks a QPointer before
 * touching its widget again.
 */
#include "ui/us/us_lock_page.h"

#include "api/auth_api.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/switch.h"
#include "ui/me/me_row.h"
#include "ui/us/us_state.h"
#include "ui/widgets/common.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace fenk::ui::us {

using fenk::us::PinResult;
using i18n::t;

PinField::PinField(const QString& label, QWidget* parent) : QLineEdit(parent) {
    setObjectName("pinField");
    setPlaceholderText(label);
    // The pattern has to accept empty and partly typed text, or nothing could be entered, so the
    // lower limit is left to validUsPin: "12" can stand in the field but is refused on submit. The
    // length limit cuts a pasted 12345678 down to 123456.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), this));
    setMaxLength(6);
    setEchoMode(QLineEdit::Password);
    setAlignment(Qt::AlignCenter);
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    setStyleSheet(QStringLiteral("QLineEdit { font-size: 22px; letter-spacing: 8px; lineedit-password-character: 8226; }"));
    setMinimumHeight(44);
}

namespace {

QPushButton* dialogButton(const char* name, const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    // An auto-default button in a QDialog is pressed by Return; with that off, Return is handled
    // only by the field's returnPressed connection.
    b->setAutoDefault(false);
    return b;
}

QLabel* hint(const QString& text) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setProperty("role", "muted");
    l->setContentsMargins(16, 6, 16, 6);
    return l;
}

}  // namespace

QCoro::Task<std::optional<QString>> askUsPin(const QWidget* context, QString title) {
    auto* frame = new QWidget;
    frame->setObjectName("usPinDialog");
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(title);
    heading->setObjectName("dialogTitle");
    heading->setProperty("role", "headline");
    col->addWidget(heading);
    auto* field = new PinField;
    col->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = dialogButton("pinCancel", t("common.cancel"), "plain");
    auto* ok = dialogButton("pinOk", t("common.ok"), "text");
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeModal(cancel, {}); });
    // Both the OK button and Return close the dialog with the text as typed, even if it is empty
    // or too short. Checking it is left to the caller.
    auto submit = [ok, field] { closeModal(ok, field->text().trimmed()); };
    QObject::connect(ok, &QPushButton::clicked, ok, submit);
    QObject::connect(field, &QLineEdit::returnPressed, ok, submit);
    // The dialog is started before it is awaited, because the focus has to be set in between;
    // after co_await the line would run only once the dialog had closed.
    auto asking = showDialog<QString>(context, frame);
    field->setFocus(Qt::PopupFocusReason);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QString>> askNewUsPin(const QWidget* context) {
    QPointer<const QWidget> alive(context);
    auto first = askUsPin(context, t("us.lock.new"));
    const std::optional<QString> pin = co_await std::move(first);
    if (!pin || !alive) co_return std::nullopt;
    // The first entry is checked before the second dialog opens, so the user does not repeat a PIN
    // that would be refused anyway.
    if (!fenk::us::validUsPin(*pin)) {
        common::toast(context, t("us.lock.new"));
        co_return std::nullopt;
    }
    auto second = askUsPin(context, t("us.lock.confirm"));
    const std::optional<QString> again = co_await std::move(second);
    if (!again || !alive) co_return std::nullopt;
    if (*again != *pin) {
        common::toast(context, t("us.lock.mismatch"));
        co_return std::nullopt;
    }
    co_return pin;
}

// Expects a failed result: any kind other than wait or error, success included, yields the
// wrong-PIN text, so callers test isOk beforehand. For a wait of 30 the placeholder n becomes
// "30".
QString pinMessage(const PinResult& result) {
    switch (result.kind) {
        case PinResult::Kind::wait:
            return t("us.lock.wait", {{"n", QString::number(result.wait)}});
        case PinResult::Kind::error:
            return result.text;
        default:
            return t("us.lock.wrong");
    }
}

QCoro::Task<> openUsWithPin(QWidget* context, UsSpace& space) {
    QPointer<QWidget> alive(context);
    auto asking = askUsPin(context, t("us.lock.enter"));
    const std::optional<QString> pin = co_await std::move(asking);
    if (!pin || !alive) co_return;
    auto opening = space.lock().unlock(*pin);
    const PinResult result = co_await std::move(opening);
    if (!alive) co_return;
    if (!result.isOk()) {
        common::toast(context, pinMessage(result));
        co_return;
    }
    // Reached only after a successful unlock. The page stack is taken back to its first page
    // before the tab is asked for, since the tab lies beneath the pushed pages.
    if (Navigator* nav = Navigator::rootOf(context)) nav->popToFirst();
    openUsTab();
}

// ---- The settings block ----

UsLockSettings::UsLockSettings(UsSpace& space, QWidget* parent) : QWidget(parent), space_(space) {
    setObjectName("usLockSettings");
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(0, 0, 0, 0);
    col_->setSpacing(0);
    // The watch calls rebuild on later changes of the lock; the direct call after it draws the
    // first state.
    space_.lock().state.watch(this, [this](const fenk::us::UsLockState&) { rebuild(); });
    rebuild();
}

// Empties the column and builds it again from one snapshot of the lock's state. Without a PIN
// there are two rows, set PIN and a disabled hide switch; with one, the auto-lock, turn-off and
// forgotten-PIN rows are added.
void UsLockSettings::rebuild() {
    while (QLayoutItem* item = col_->takeAt(0)) {
        // deleteLater keeps an old widget alive until control is back in the event loop, which
        // matters when the state changes during that widget's own click handler. The layout item
        // is not a QObject and is deleted at once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const fenk::us::UsLockState s = space_.lock().state.get();
    auto* title = new QLabel(t("us.lock.title"));
    title->setProperty("role", "muted");
    title->setContentsMargins(16, 12, 16, 6);
    col_->addWidget(title);

    QList<QWidget*> rows;
    auto* pin = new me::MeRow("us-lock-pin", me::MeGlyph::Lock, t(s.on ? "us.lock.change" : "us.lock.set"));
    connect(pin, &QAbstractButton::clicked, this, [this] { runSetPin(); });
    rows << pin;

    auto* hideRow = new QWidget;
    hideRow->setObjectName("us-hide-row");
    auto* hideLine = new QHBoxLayout(hideRow);
    hideLine->setContentsMargins(16, 10, 16, 10);
    auto* hideText = new QVBoxLayout;
    hideText->addWidget(new QLabel(t("us.hide.title")));
    if (!s.on) {
        auto* needPin = new QLabel(t("us.hide.needPin"));
        needPin->setProperty("role", "muted");
        hideText->addWidget(needPin);
    }
    hideLine->addLayout(hideText, 1);
    auto* hide = new Switch;
    hide->setObjectName("us-hide");
    hide->setCheckable(true);
    // Hiding counts only together with a PIN, so the switch shows off while the lock is off,
    // whatever the hidden flag says.
    hide->setChecked(s.on && s.hidden);
    hide->setEnabled(s.on);
    connect(hide, &QAbstractButton::clicked, this, [this, hide](bool on) {
        // Qt has already flipped the switch when clicked arrives, so it is put back first. Turning
        // it on gives on = true: the switch returns to off, setHidden(true) is requested, and a
        // rebuild shows it on once the state says so. setChecked does not emit clicked, so this
        // cannot loop.
        hide->setChecked(!on);  // the reply decides
        option(space_.lock().setHidden(on));
    });
    hideLine->addWidget(hide);

    if (s.on) {
        auto* autoRow = new QWidget;
        auto* autoLine = new QHBoxLayout(autoRow);
        autoLine->setContentsMargins(16, 10, 16, 10);
        autoLine->addWidget(new QLabel(t("us.lock.autoLock")), 1);
        auto* choice = new QComboBox;
        choice->setObjectName("us-auto-lock");
        const std::pair<int, const char*> choices[] = {{0, "us.lock.now"}, {60, "us.lock.after1"}, {300, "us.lock.after5"}};
        for (const auto& [seconds, key] : choices) choice->addItem(t(key), seconds);
        // A stored value other than 0, 60 or 300 is not found; findData then gives -1 and the box
        // shows no selection.
        choice->setCurrentIndex(choice->findData(s.autoLock));
        connect(choice, &QComboBox::activated, this, [this, choice](int index) {
            const int seconds = choice->itemData(index).toInt();
            // The chosen value is read first, then the box goes back to the stored one until the
            // lock's state changes. With 0 stored, picking 300 shows 0 again and requests 300;
            // picking 0 requests nothing. activated fires only for the user's choice, so resetting
            // the index does not call this again.
            choice->setCurrentIndex(choice->findData(space_.lock().state.get().autoLock));
            if (seconds != space_.lock().state.get().autoLock) option(space_.lock().setAutoLock(seconds));
        });
        autoLine->addWidget(choice);
        rows << autoRow << hideRow;
        auto* off = new me::MeRow("us-lock-off", me::MeGlyph::OpenLock, t("us.lock.off"));
        connect(off, &QAbstractButton::clicked, this, [this] { runTurnOff(); });
        auto* forgot = new me::MeRow("us-lock-forgot", me::MeGlyph::Key, t("us.lock.forgot"));
        connect(forgot, &QAbstractButton::clicked, this,
                [this] { if (Navigator* nav = Navigator::of(this)) nav->push(new UsForgotPage(space_)); });
        rows << off << forgot;
    } else {
        rows << hideRow;
    }
    col_->addWidget(me::meGroup(rows));
    col_->addWidget(hint(t("us.lock.hint")));
    col_->addWidget(hint(t("us.hide.hint")));
}

// Runs a lock change and shows a thrown failure as a toast. The lambda captures nothing and takes
// self and the task as parameters, because parameters are kept in the coroutine frame while
// captures would die with the temporary lambda at its first suspension. Keep this form in the
// other launched lambdas too.
void UsLockSettings::option(QCoro::Task<> change) {
    launch(this, [](UsLockSettings* self, QCoro::Task<> changing) -> QCoro::Task<> {
        QPointer<UsLockSettings> alive(self);
        try {
            co_await std::move(changing);
        } catch (const std::exception& e) {
            if (alive) common::toast(self, common::errText(e));
        }
    }(this, std::move(change)));
}

void UsLockSettings::runSetPin() {
    launch(this, [](UsLockSettings* self) -> QCoro::Task<> {
        QPointer<UsLockSettings> alive(self);
        fenk::us::UsLock& lock = self->space_.lock();
        // Stays empty when no PIN is set yet, which is how setPin is told that there is no current
        // one. With the lock on, the current PIN is asked first but not judged here; it goes to
        // setPin with the new one.
        std::optional<QString> current;
        if (lock.state.get().on) {
            auto asking = askUsPin(self, t("us.lock.current"));
            current = co_await std::move(asking);
            if (!current || !alive) co_return;
        }
        auto asking = askNewUsPin(self);
        const std::optional<QString> pin = co_await std::move(asking);
        if (!pin || !alive) co_return;
        auto setting = lock.setPin(*pin, current);
        const PinResult result = co_await std::move(setting);
        if (alive) common::toast(self, result.isOk() ? t("us.lock.saved") : pinMessage(result));
    }(this));
}

void UsLockSettings::runTurnOff() {
    launch(this, [](UsLockSettings* self) -> QCoro::Task<> {
        QPointer<UsLockSettings> alive(self);
        auto asking = askUsPin(self, t("us.lock.current"));
        const std::optional<QString> pin = co_await std::move(asking);
        // Cancelling leaves the lock as it is. The entered PIN is passed on without a local check,
        // and the result decides which toast appears.
        if (!pin || !alive) co_return;
        auto turning = self->space_.lock().turnOff(*pin);
        const PinResult result = co_await std::move(turning);
        if (alive) common::toast(self, result.isOk() ? t("us.lock.offDone") : pinMessage(result));
    }(this));
}

// ---- The unlock view ----

UsUnlock::UsUnlock(UsSpace& space, QWidget* parent) : QWidget(parent), space_(space) {
    setObjectName("usUnlock");
    auto* outer = new QHBoxLayout(this);
    auto* box = new QWidget;
    box->setMaximumWidth(320);
    outer->addStretch(1);
    outer->addWidget(box, 4);
    outer->addStretch(1);
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    auto* icon = new me::MeIcon(me::MeGlyph::Lock, 56);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(t("us.lock.enter"));
    heading->setProperty("role", "headline");
    heading->setAlignment(Qt::AlignCenter);
    col->addWidget(heading);
    field_ = new PinField;
    col->addWidget(field_);
    error_ = new QLabel;
    error_->setObjectName("usUnlockError");
    error_->setProperty("role", "danger");
    error_->setStyleSheet(QStringLiteral("color: #E5484D;"));
    error_->setAlignment(Qt::AlignCenter);
    error_->hide();
    col->addWidget(error_);
    unlock_ = new QPushButton(t("us.lock.unlock"));
    unlock_->setObjectName("us-unlock");
    unlock_->setProperty("variant", "filled");
    col->addWidget(unlock_);
    auto* forgot = new QPushButton(t("us.lock.forgot"));
    forgot->setObjectName("us-forgot");
    forgot->setProperty("variant", "text");
    col->addWidget(forgot, 0, Qt::AlignHCenter);
    col->addStretch(2);
    connect(field_, &QLineEdit::returnPressed, this, [this] { check(); });
    connect(unlock_, &QPushButton::clicked, this, [this] { check(); });
    connect(forgot, &QPushButton::clicked, this,
            [this] { if (Navigator* nav = Navigator::rootOf(this)) nav->push(new UsForgotPage(space_)); });
}

// isVisible is false while a parent is hidden, so a message that has text counts as well; with no
// message the string is empty.
QString UsUnlock::errorText() const {
    return error_->isVisible() || !error_->text().isEmpty() ? error_->text() : QString();
}

void UsUnlock::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    error_->clear();
    error_->hide();
    field_->clear();
}

void UsUnlock::check() {
    const QString pin = field_->text().trimmed();
    if (!fenk::us::validUsPin(pin) || busy_) {
        error_->setText(t("us.lock.new"));
        error_->show();
        return;
    }
    // Disabling the button does not stop Return in the field from calling check, so busy_ is kept
    // as well until the answer arrives.
    busy_ = true;
    unlock_->setEnabled(false);
    launch(this, [](UsUnlock* self, QString pin) -> QCoro::Task<> {
        QPointer<UsUnlock> alive(self);
        // The lock outlives this view: a late answer still opens it.
        auto opening = self->space_.lock().unlock(pin);
        const PinResult result = co_await std::move(opening);
        if (!alive) co_return;
        // The digits are cleared after success and failure alike, so each try starts with an empty
        // field. Only a failure leaves a message showing.
        self->field_->clear();
        self->busy_ = false;
        self->unlock_->setEnabled(true);
        self->error_->setText(result.isOk() ? QString() : pinMessage(result));
        self->error_->setVisible(!result.isOk());
    }(this, pin));
}

// ---- The forgotten-PIN page ----

UsForgotPage::UsForgotPage(UsSpace& space, QWidget* parent)
    : me::MePage(t("us.lock.forgot"), parent), space_(space) {
    setObjectName("usForgotPage");
    QVBoxLayout* col = column();
    col->addWidget(hint(t("us.lock.forgotHint")));
    auto* fields = new QWidget;
    auto* form = new QVBoxLayout(fields);
    form->setContentsMargins(16, 8, 16, 12);
    password_ = me::meSecretField("us-login-password", t("us.lock.loginPassword"));
    pin_ = new PinField(t("us.lock.new"));
    pin_->setObjectName("us-new-pin");
    again_ = new PinField(t("us.lock.confirm"));
    again_->setObjectName("us-new-pin-again");
    form->addWidget(password_);
    form->addWidget(pin_);
    form->addWidget(again_);
    done_ = new QPushButton(t("common.done"));
    done_->setObjectName("us-forgot-done");
    done_->setProperty("variant", "filled");
    form->addWidget(done_);
    col->addWidget(fields);
    connect(done_, &QPushButton::clicked, this, [this] { save(); });
}

// The checks run from the top of the form down and each stops at its own toast. busy_ is set only
// after they pass, so a rejected entry leaves the button usable.
void UsForgotPage::save() {
    if (busy_) return;
    if (password_->text().isEmpty()) return common::toast(this, t("changePassword.enterCurrent"));
    if (!fenk::us::validUsPin(pin_->text())) return common::toast(this, t("us.lock.new"));
    if (pin_->text() != again_->text()) return common::toast(this, t("us.lock.mismatch"));
    busy_ = true;
    done_->setEnabled(false);
    launch(this, [](UsForgotPage* self, QString proof, QString pin) -> QCoro::Task<> {
        QPointer<UsForgotPage> alive(self);
        auto resetting = self->space_.lock().resetPin(std::move(proof), std::move(pin));
        const PinResult result = co_await std::move(resetting);
        if (!alive) co_return;
        self->busy_ = false;
        self->done_->setEnabled(true);
        if (result.isOk()) {
            // The toast comes before the pop, while this page is still the one on the stack.
            common::toast(self, t("us.lock.saved"));
            if (Navigator* nav = Navigator::of(self)) nav->pop();
        } else if (result.kind == PinResult::Kind::wrong) {
            // Here wrong refers to the login password, so it gets its own text in place of the
            // wrong-PIN text pinMessage would give.
            common::toast(self, i18n::tServer(QStringLiteral("密码不正确")));
        } else {
            // The login password enters the coroutine only as its MD5 hex string, computed when
            // the call below is made.
            common::toast(self, pinMessage(result));
        }
    }(this, api::md5Hex(password_->text()), pin_->text()));
}

}  // namespace fenk::ui::us

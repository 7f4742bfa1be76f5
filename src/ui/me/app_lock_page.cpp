/*
 * Sets, changes or removes the lock password on one page whose content is rebuilt for the current
 * mode. The mode decides which fields exist, and apply goes by those fields: new_ present means a
 * new password to validate, current_ present means the old one must be confirmed. The done button
 * runs save, which guards against a second run and launches apply. After success the page pops
 * itself.
 */
#include "ui/me/app_lock_page.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "im/applock/app_lock.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/me/me_row.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::me {

using i18n::t;

namespace {

// Compared with QString::size, which counts UTF-16 units, so a character outside the basic plane
// counts as two.
constexpr int kLockMinLength = 4;

}  // namespace

// Dereferences the AppLock instance, so one must exist before this page is created; the account
// page checks that before pushing it. mode_ reads lock_ in the initialiser list, which relies on
// lock_ being declared first.
AppLockPage::AppLockPage(QWidget* parent)
    : MePage(t("appLock.title"), parent), lock_(*AppLock::I()),
      mode_(lock_.isSet() ? Mode::menu : Mode::set) {
    setObjectName("appLockPage");
    done_ = new BarButton(t("common.done"), [this] { save(); }, nullptr, TgX::tg(this).accent);
    done_->setObjectName("save");
    addBarAction(done_);
    build();
}

// Discards what was typed, since build creates new fields.
void AppLockPage::setMode(Mode mode) {
    mode_ = mode;
    build();
}

void AppLockPage::build() {
    clearColumn();
    // The old fields go with the column. Resetting the pointers first matters because apply takes
    // a non-null pointer as "this mode has the field".
    current_ = new_ = again_ = nullptr;
    done_->setVisible(mode_ != Mode::menu);
    QVBoxLayout* col = column();
    if (mode_ == Mode::menu) {
        auto* lockNow = new MeRow("lock-now", MeGlyph::Lock, t("appLock.lockNow"));
        connect(lockNow, &QAbstractButton::clicked, this, [this] { lock_.lockNow(); });
        auto* change = new MeRow("change", MeGlyph::Edit, t("appLock.change"));
        connect(change, &QAbstractButton::clicked, this, [this] { setMode(Mode::change); });
        auto* off = new MeRow("turn-off", MeGlyph::OpenLock, t("appLock.turnOff"),
                              MeRow::Look{.danger = true});
        connect(off, &QAbstractButton::clicked, this, [this] { setMode(Mode::off); });
        col->addWidget(meGroup({lockNow, change, off}));
    } else {
        auto* fields = new QWidget;
        fields->setProperty("surface", "bg");
        auto* form = new QVBoxLayout(fields);
        form->setContentsMargins(16, 8, 16, 12);
        form->setSpacing(10);
        if (mode_ == Mode::change || mode_ == Mode::off) {
            current_ = meSecretField("current", t("appLock.current"));
            form->addWidget(current_);
        }
        if (mode_ == Mode::set || mode_ == Mode::change) {
            new_ = meSecretField("new", t("appLock.newPassword"));
            again_ = meSecretField("again", t("appLock.again"));
            form->addWidget(new_);
            form->addWidget(again_);
        }
        col->addWidget(fields);
        // Change and off start at the current password, set starts at the new one. One of the two
        // exists in each of these modes.
        QLineEdit* first = current_ ? current_ : new_;
        afterFrame(first, [first] { first->setFocus(Qt::OtherFocusReason); });
    }
    col->addWidget(meFootnote(t("appLock.foot")));
}

void AppLockPage::save() {
    // The menu has no fields to apply, and a second press during a running save is ignored.
    if (busy_ || mode_ == Mode::menu) return;
    launch(this, [](AppLockPage* page) -> QCoro::Task<> {
        Alive alive(page);
        page->busy_ = true;
        page->done_->setEnabled(false);
        // The error is kept until the button works again and is then thrown on to launch. Without
        // this a failed save would leave the page busy for good.
        std::exception_ptr failed;
        try {
            QCoro::Task<> applying = page->apply();
            co_await std::move(applying);
        } catch (...) {
            failed = std::current_exception();
        }
        if (alive) {
            page->busy_ = false;
            page->done_->setEnabled(true);
        }
        if (failed) std::rethrow_exception(failed);
    }(this));
}

// tryPassword gives 0 for the right password, -1 for a wrong one, and otherwise the number to put
// into the wait message: 30 becomes n = "30". On refusal the field is emptied for the next try.
QCoro::Task<bool> AppLockPage::currentIsRight() {
    QCoro::Task<int> trying = lock_.tryPassword(current_->text());
    QCoro::Task<int> guarded = guard(this, std::move(trying));
    const int r = co_await std::move(guarded);
    if (r == 0) co_return true;
    current_->clear();
    common::toast(this, r == -1 ? t("appLock.wrong")
                                : t("appLock.wait", {{"n", QString::number(r)}}));
    co_return false;
}

QCoro::Task<> AppLockPage::apply() {
    // Copied before the waits, so that the branch and the message below follow the mode this save
    // began with.
    const Mode mode = mode_;
    // The new password is checked locally first, so a short or mistyped one is refused before
    // tryPassword is called.
    if (new_) {
        if (new_->text().size() < kLockMinLength) {
            common::toast(this, t("appLock.tooShort"));
            co_return;
        }
        if (new_->text() != again_->text()) {
            common::toast(this, t("changePassword.mismatch"));
            co_return;
        }
    }
    if (current_) {
        QCoro::Task<bool> checking = currentIsRight();
        if (!co_await std::move(checking)) co_return;
    }
    QString message;
    if (mode == Mode::off) {
        QCoro::Task<> removing = lock_.remove();
        QCoro::Task<> guarded = guard(this, std::move(removing));
        co_await std::move(guarded);
        message = t("appLock.turnedOff");
    } else {
        QCoro::Task<> setting = lock_.setPassword(new_->text());
        QCoro::Task<> guarded = guard(this, std::move(setting));
        co_await std::move(guarded);
        message = t(mode == Mode::set ? "appLock.turnedOn" : "appLock.changed");
    }
    common::toast(this, message);
    // Another page may have been pushed on top during the wait; popping then would close that one
    // instead.
    if (auto* nav = navigator(); nav && nav->top() == this) nav->pop();
}

}  // namespace fenk::ui::me

#include "moc_app_lock_page.cpp"

/*
 * Paints an opaque screen with two stacked views: one takes the password, the other confirms the
 * way out for a forgotten one. Return or the unlock button leads through submit to check, which
 * asks AppLock and either shows an error or leaves the screen as it is for its owner to remove.
 * The forgotten view hands over to the callback given at construction. pw_, error_ and unlock_ are
 * made in buildUnlock and used later by check.
 */
#include "ui/me/app_lock_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "im/applock/app_lock.h"
#include "services/i18n.h"
#include "ui/auth/primary_button.h"
#include "ui/kit/lifetime.h"
#include "ui/me/me_icons.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::me {

using i18n::t;

namespace {

constexpr int kColumnWidth = 320;

// A null role leaves the property unset, so the label keeps its default style.
QLabel* lockLine(const QString& text, const char* role, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    if (role) label->setProperty("role", role);
    return label;
}

}  // namespace

AppLockScreen::AppLockScreen(AppLock& lock, Forgot onForgot, QWidget* parent)
    : QWidget(parent), lock_(lock), onForgot_(std::move(onForgot)) {
    setObjectName("appLockScreen");
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The page grows with the viewport, which lets the column sit in its centre; in a low window
    // it scrolls instead of being squeezed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    outer->addWidget(scroll);

    auto* page = new QWidget;
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(24, 24, 24, 24);
    views_ = new QStackedWidget;
    views_->setMaximumWidth(kColumnWidth);
    // The order fixes the indices showForgot relies on: 0 is the unlock view, 1 the forgotten one.
    views_->addWidget(buildUnlock());
    views_->addWidget(buildForgot());
    centred->addWidget(views_, 0, Qt::AlignCenter);
    scroll->setWidget(page);
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

QWidget* AppLockScreen::buildUnlock() {
    auto* view = new QWidget;
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    auto* icon = new MeIcon(MeGlyph::Lock, 56, TgX::tg(this).accent);
    // The icon is given a fixed colour, so it must be told about a brightness change; the repaint
    // of the screen alone would not alter it.
    themes().brightnessValue().watch(icon, [icon](const Brightness& b) {
        icon->setColour(Tg::of(b).accent);
    });
    col->addWidget(icon, 0, Qt::AlignHCenter);
    auto* prompt = lockLine(t("appLock.prompt"), "title");
    prompt->setObjectName("lock-prompt");
    col->addWidget(prompt);

    pw_ = new QLineEdit;
    pw_->setObjectName("lock-password");
    pw_->setEchoMode(QLineEdit::Password);
    pw_->setAlignment(Qt::AlignCenter);
    pw_->setStyleSheet("lineedit-password-character: 8226;");
    pw_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                             Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    col->addWidget(pw_);
    // textEdited is emitted for typing but not for clear() or setText(), so emptying the field in
    // check does not count as the user starting again.
    connect(pw_, &QLineEdit::textEdited, this, [this] {
        if (!error_->text().isEmpty()) error_->clear();
    });
    connect(pw_, &QLineEdit::returnPressed, this, [this] { submit(); });

    error_ = lockLine(QString(), "danger");
    error_->setObjectName("lock-error");
    // The height is reserved while there is no error, so the button below does not jump when a
    // message appears.
    error_->setFixedHeight(20);
    col->addWidget(error_);

    unlock_ = new auth::PrimaryButton(t("appLock.unlock"));
    unlock_->setObjectName("unlock");
    connect(unlock_, &QPushButton::clicked, this, [this] { submit(); });
    col->addWidget(unlock_);

    auto* forgot = new QPushButton(t("appLock.forgot"));
    forgot->setObjectName("forgot");
    forgot->setProperty("variant", "text");
    connect(forgot, &QPushButton::clicked, this, [this] { showForgot(true); });
    col->addWidget(forgot, 0, Qt::AlignHCenter);
    return view;
}

QWidget* AppLockScreen::buildForgot() {
    auto* view = new QWidget;
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    // The stack is as tall as the unlock view: keep this shorter view together.
    col->addStretch(1);
    auto* title = lockLine(t("appLock.forgot"), "headline");
    col->addWidget(title);
    auto* body = lockLine(t("appLock.forgotBody"), "soft");
    body->setObjectName("forgot-body");
    col->addWidget(body);
    auto* confirm = new QPushButton(t("appLock.forgotConfirm"));
    confirm->setObjectName("forgot-confirm");
    confirm->setMinimumHeight(50);
    // The colours are written into the style sheet as text and do not follow the theme by
    // themselves. The sheet is therefore set once now and again on each brightness change.
    const auto paint = [confirm](Brightness b) {
        confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2;"
                                              " border-radius: 12px; }")
                                   .arg(Tg::of(b).danger.name(), onColor(Tg::of(b).danger).name()));
    };
    paint(themes().brightness());
    themes().brightnessValue().watch(confirm, paint);
    connect(confirm, &QPushButton::clicked, this, [this] {
        // The callback may be empty, in which case the button does nothing.
        if (onForgot_) launch(this, onForgot_());
    });
    col->addWidget(confirm);
    auto* cancel = new QPushButton(t("common.cancel"));
    cancel->setObjectName("forgot-cancel");
    cancel->setProperty("variant", "text");
    connect(cancel, &QPushButton::clicked, this, [this] { showForgot(false); });
    col->addWidget(cancel, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return view;
}

void AppLockScreen::showForgot(bool forgot) {
    views_->setCurrentIndex(forgot ? 1 : 0);
    // Coming back puts the cursor in the password field again, so typing can go on without a
    // click.
    if (!forgot) pw_->setFocus(Qt::OtherFocusReason);
}

void AppLockScreen::submit() {
    // busy_ is needed besides the disabled button, because the Return key reaches submit without
    // passing through it.
    if (pw_->text().isEmpty() || busy_) return;
    launch(this, check(pw_->text()));
}

// The password is taken by value, so the coroutine owns its text across the wait whatever happens
// to the field.
QCoro::Task<> AppLockScreen::check(QString typed) {
    busy_ = true;
    unlock_->setEnabled(false);
    Alive alive(this);
    int r = -1;
    try {
        QCoro::Task<int> trying = lock_.tryPassword(std::move(typed));
        r = co_await std::move(trying);
    } catch (...) {
        // Restores the form so another try is possible, then lets the error travel on to launch.
        // If the screen has gone meanwhile, its members must not be touched.
        if (alive) {
            busy_ = false;
            unlock_->setEnabled(true);
        }
        throw;
    }
    // After success busy_ stays set and the button disabled, so nothing more can be submitted
    // until the screen is removed.
    if (!alive || r == 0) co_return;  // unlocked: the gate takes the screen away
    pw_->clear();
    busy_ = false;
    unlock_->setEnabled(true);
    // A result of -1 means a wrong password; another value fills the wait message, so 30 is shown
    // as n = "30".
    error_->setText(r == -1 ? t("appLock.wrong") : t("appLock.wait", {{"n", QString::number(r)}}));
    pw_->setFocus(Qt::OtherFocusReason);
}

// Fills the whole area, so that nothing of the pages beneath shows through.
void AppLockScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), TgX::tg(this).bg);
}

// An ignored mouse press would be passed on to the parent widget; accepting it ends it here.
void AppLockScreen::mousePressEvent(QMouseEvent* e) { e->accept(); }

}  // namespace fenk::ui::me

#include "moc_app_lock_screen.cpp"

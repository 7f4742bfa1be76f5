// The sign-in screen's views and how they follow the mode, the second step,
// the server configuration and the busy flag.
#include "ui/auth/auth_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/app_config.h"
#include "services/i18n.h"
#include "ui/auth/auth_fields.h"
#include "ui/auth/auth_header.h"
#include "ui/auth/forgot_page.h"
#include "ui/auth/notice_box.h"
#include "ui/auth/primary_button.h"
#include "ui/auth/qr_login.h"
#include "ui/auth/register_page.h"
#include "ui/auth/text_button.h"
#include "ui/kit/first_paint.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/kit/shown.h"

namespace fenk::ui::auth {

using i18n::t;

// The button comes back without a parent. It gets one from the layout it is added to, so a caller
// that never places it keeps the duty to delete it.
QPushButton* linkButton(const QString& name, const QString& label, bool plain) {
    auto* b = new QPushButton(label);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    styleTextButton(b, plain ? TextButtonLook::linkPlain : TextButtonLook::link);
    return b;
}

// Builds the parts that exist for the page's whole life, in column order. The code field, the
// other modes' buttons, the QR view and the step view stay null until refresh() or enterStep()
// needs them. The closing refresh() dereferences form_, login_, qrHost_ and stepBox_, so it has to
// come after all of them.
AuthPage::AuthPage(std::optional<QString> notice, bool addAccount, const QString& account,
                   QWidget* parent)
    : AuthScaffold(QString(), parent), addAccount_(addAccount) {
    setObjectName("authPage");
    QVBoxLayout* col = column();
    header_ = addAccount ? new AuthHeader(t("login.addAccount"), t("login.addHint"), true)
                         : new AuthHeader(t("common.appName"), t("login.slogan"), true);
    col->addWidget(header_);

    // Parts the page may never show (the notice, the code field, the other
    // modes' buttons, cancel) are made when first shown.
    if (notice && !notice->isEmpty()) {
        auto* box = new NoticeBox(*notice);
        box->setObjectName("notice");
        col->addWidget(box);
    }

    form_ = new QWidget;
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(gap::kField);
    account_ = textField("account", t("login.accountPh"));
    account_->setText(account);
    account_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                  Qt::ImhNoPredictiveText);
    form->addWidget(account_);
    password_ = new PasswordField("password", t("login.passwordPh"), true);
    // Enter and the button share submit(), which returns at once while a request runs, so pressing
    // both sends one request.
    connect(password_, &QLineEdit::returnPressed, this, [this] { submit(); });
    form->addWidget(password_);
    forgot_ = linkButton("forgot", t("login.forgot"));
    connect(forgot_, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) nav->push(new ForgotPage(account_->text().trimmed()));
    });
    form->addWidget(forgot_, 0, Qt::AlignRight);
    form->addSpacing(4);
    login_ = new PrimaryButton(t("login.login"));
    login_->setObjectName("login");
    connect(login_, &QPushButton::clicked, this, [this] { submit(); });
    form->addWidget(login_);
    col->addWidget(form_);

    // This host and stepBox_ stay in the column as empty containers. Views made later go inside
    // them and so land between the form and the mode row, whenever they are created.
    qrHost_ = new QWidget;
    auto* qrLayout = new QVBoxLayout(qrHost_);
    qrLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(qrHost_);

    stepBox_ = new QWidget;
    auto* stepLayout = new QVBoxLayout(stepBox_);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(stepBox_);

    auto* modes = new QHBoxLayout;
    modes->setSpacing(4);
    // One stretch on each side keeps the row centred. modeButton() inserts before an existing
    // button, so later ones also land between the stretches.
    modes->addStretch(1);
    useQr_ = linkButton("useQr", t("login.useQr"));
    connect(useQr_, &QPushButton::clicked, this, [this] { pick(Mode::qr); });
    modes->addWidget(useQr_);
    modes->addStretch(1);
    modes_ = modes;
    col->addSpacing(4);
    col->addLayout(modes);

    register_ = linkButton("register", t("app.authPage.noAccountRegister"), true);
    connect(register_, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) nav->push(new RegisterPage);
    });
    col->addWidget(register_, 0, Qt::AlignHCenter);
    if (addAccount) {
        cancel_ = linkButton("cancel", t("common.cancel"), true);
        connect(cancel_, &QPushButton::clicked, this, [this] {
            // Pops only while this page is on top; otherwise the pop would close whatever page
            // lies above it.
            if (auto* nav = Navigator::of(this); nav && nav->top() == this) nav->pop();
        });
        col->addWidget(cancel_, 0, Qt::AlignHCenter);
    }

    // The configuration may change after the page is built, and with it codeOffered() and the
    // default mode.
    api::AppConfig::I().config().watch(this, [this](const api::PublicConfig&) { refresh(); });
    // The first request loads the TLS libraries: the page shows first.
    afterFirstPaint(this, [this] { launch(this, api::AppConfig::I().load()); });
    refresh();
}

// One channel is enough: with emailCode false and smsCode true, code sign-in is offered.
bool AuthPage::codeOffered() const {
    const auto& c = api::AppConfig::I().c();
    return c.emailCode || c.smsCode;
}

// The user's pick wins over the configuration. Without one, a page that opened on the password
// moves to the code once emailCode or smsCode turns true; after pick(Mode::password) the same
// change leaves the mode alone and merely adds the button for codes.
AuthPage::Mode AuthPage::mode() const {
    if (picked_) return *picked_;
    return codeOffered() ? Mode::code : Mode::password;
}

void AuthPage::pick(Mode mode) {
    picked_ = mode;
    refresh();
}

CodeField* AuthPage::codeField() {
    if (!code_) {
        code_ = new CodeField("code", [this] { return sendCode(); }, false);
        // Below the account field, above the password; Tab goes there too.
        static_cast<QBoxLayout*>(form_->layout())->insertWidget(1, code_);
        setTabOrder(account_, code_);
        // setTabOrder() puts its second widget right after its first, so the two calls in this
        // order give account, code, the code's button, then what used to follow the account field.
        setTabOrder(code_, code_->button());
    }
    return code_;
}

// `button` is a reference to the member pointer, so the assignment below fills useCode_ or
// usePassword_ itself. A mode other than code selects the password button.
QPushButton* AuthPage::modeButton(Mode mode) {
    QPushButton*& button = mode == Mode::code ? useCode_ : usePassword_;
    if (!button) {
        button = mode == Mode::code ? linkButton("useCode", t("login.useCode"))
                                    : linkButton("usePassword", t("login.usePassword"));
        connect(button, &QPushButton::clicked, this, [this, mode] { pick(mode); });
        // The row reads (and Tab goes): code, password, QR.
        QWidget* next = mode == Mode::code && usePassword_ ? usePassword_ : useQr_;
        // With only the QR button present the row is stretch, QR, stretch, and the password button
        // goes in at index 1. A code button made later finds the password button at index 1 and
        // takes that place, pushing it to 2.
        modes_->insertWidget(modes_->indexOf(next), button);
        // The focus chain also holds labels and containers, and setTabOrder() ignores widgets that
        // take no focus, so the walk goes back to the nearest one that does. The chain is circular
        // and contains the account field, so the walk ends.
        QWidget* before = next->previousInFocusChain();
        while (before->focusPolicy() == Qt::NoFocus) before = before->previousInFocusChain();
        setTabOrder(before, button);
    }
    return button;
}

// Parts made on first use are made only when shown: before that there is
// nothing to hide.
void AuthPage::showPart(QWidget* part, bool shown) {
    if (part) setShown(part, shown);
}

// Derives the whole view from step_, mode() and busy_ and may run any number of times. Code that
// changes one of these calls it afterwards instead of showing or hiding parts itself.
void AuthPage::refresh() {
    const bool inStep = step_.has_value();
    const Mode m = mode();
    setShown(form_, !inStep && m != Mode::qr);
    // Made before showPart(), which skips a null part and would leave code mode without its field.
    if (m == Mode::code) codeField();
    showPart(code_, m == Mode::code);
    setShown(password_, m == Mode::password);
    setShown(forgot_, m == Mode::password);
    const bool showQr = !inStep && m == Mode::qr;
    // The QR view exists only while it is shown. Entering a second step drops it too, since showQr
    // is then false.
    if (showQr && !qr_) {
        qr_ = new QrLogin([this](api::AuthResult r, QString account) {
            return qrDone(std::move(r), std::move(account));
        });
        qrHost_->layout()->addWidget(qr_);
    } else if (!showQr && qr_) {
        markClosed(qr_);  // stops its polling at once
        qr_->hide();
        qr_->deleteLater();
        // Cleared now, although the object lives until the event loop deletes it: the next switch
        // to QR then builds a fresh view instead of reusing the closed one.
        qr_ = nullptr;
    }
    setShown(qrHost_, showQr);
    setShown(stepBox_, inStep);
    // Outside a step, the modes other than the current one are offered, code only if the server
    // has it. In password mode that gives code and QR, in QR mode code and password.
    const bool offerCode = !inStep && m != Mode::code && codeOffered();
    const bool offerPassword = !inStep && m != Mode::password;
    if (offerCode) modeButton(Mode::code);
    if (offerPassword) modeButton(Mode::password);
    showPart(useCode_, offerCode);
    showPart(usePassword_, offerPassword);
    setShown(useQr_, !inStep && m != Mode::qr);
    // Comes after the buttons are made, so one created in this pass also gets the right state. The
    // null check covers mode buttons not needed yet and cancel_, which exists only when adding an
    // account.
    for (QPushButton* b : {forgot_, useCode_, usePassword_, useQr_, register_, cancel_})
        if (b) b->setEnabled(!busy_);
    login_->setBusy(busy_);
    if (stepLogin_) stepLogin_->setBusy(busy_);
    if (auto* back = stepBox_->findChild<QPushButton*>("backToLogin")) back->setEnabled(!busy_);
}

// Going through refresh() also covers parts made during a request: run() calls enterStep() while
// busy_ is still true, so the new step's button starts out busy and is released by the
// setBusy(false) that follows.
void AuthPage::setBusy(bool busy) {
    busy_ = busy;
    refresh();
}

// Replaces any earlier step view, as the answer to one step may be another step. step_ is stored
// first because refresh() shows stepBox_ by it and submit() takes the ticket and the kind of
// answer from it.
void AuthPage::enterStep(const api::LoginStep& step) {
    step_ = step;
    if (stepView_) {
        // Hidden first, since deleteLater() would leave the old view visible beside the new one
        // until the event loop runs.
        stepView_->hide();
        stepView_->deleteLater();
    }
    stepView_ = new QWidget;
    auto* col = new QVBoxLayout(stepView_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(gap::kField);
    auto* text = new QLabel(step.byCode ? t("login.stepCode", {{"to", step.sentTo}})
                                        : t("login.stepPassword"));
    text->setObjectName("stepText");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setProperty("role", "soft");
    col->addWidget(text);
    if (step.byCode) {
        second_ = new CodeField("second", [this] { return sendCode(); }, true);
    } else {
        const QString label = step.hint.isEmpty() ? t("login.passwordPh")
                                                  : t("login.hintPh", {{"hint", step.hint}});
        second_ = new PasswordField("second", label, false);
    }
    connect(second_, &QLineEdit::returnPressed, this, [this] { submit(); });
    col->addWidget(second_);
    col->addSpacing(4);
    stepLogin_ = new PrimaryButton(t("login.login"));
    stepLogin_->setObjectName("stepLogin");
    connect(stepLogin_, &QPushButton::clicked, this, [this] { submit(); });
    col->addWidget(stepLogin_);
    auto* back = linkButton("backToLogin", t("forgot.backToLogin"));
    connect(back, &QPushButton::clicked, this, [this] { leaveStep(); });
    col->addWidget(back, 0, Qt::AlignHCenter);
    stepBox_->layout()->addWidget(stepView_);
    refresh();
    // Comes after refresh(): hiding the form moves the focus off its field, which could undo a
    // focus set earlier.
    second_->setFocus();
}

// Returns to the form, whose fields were only hidden and keep their text. The back button inside
// the view calls this from its own click, hence deleteLater(): a direct delete would destroy the
// button while its signal is still being delivered.
void AuthPage::leaveStep() {
    step_.reset();
    if (stepView_) {
        stepView_->hide();
        stepView_->deleteLater();
    }
    // refresh() and submit() test these pointers, so they must be null before the refresh below
    // and before the view is really deleted.
    stepView_ = nullptr;
    second_ = nullptr;
    stepLogin_ = nullptr;
    refresh();
}

}  // namespace fenk::ui::auth

#include "moc_auth_page.cpp"

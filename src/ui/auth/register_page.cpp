/*
 * Builds the registration form and keeps it in step with the server's public configuration. The
 * constructor creates the fields of all three methods once, and refresh() shows those that the
 * configuration and method() call for, after each configuration change and each new pick. method()
 * is worked out from picked_ every time, so a pick comes back into force if the server withdraws
 * its method and later offers it again. busy_ is set by the submitting code and only displayed
 * here.
 */
#include "ui/auth/register_page.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/app_config.h"
#include "services/account.h"
#include "services/i18n.h"
#include "ui/auth/auth_fields.h"
#include "ui/auth/auth_header.h"
#include "ui/auth/auth_page.h"
#include "ui/auth/notice_box.h"
#include "ui/auth/primary_button.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"

namespace fenk::ui::auth {

using i18n::t;

namespace {

// A field with a fixed prefix drawn inside it ("@" before a user name).
QLineEdit* prefixedField(const QString& name, const QString& label, const QString& prefix) {
    QLineEdit* field = textField(name, label);
    auto* mark = new QLabel(prefix, field);
    mark->setObjectName(name + "Prefix");
    mark->setProperty("role", "soft");
    mark->setStyleSheet(QStringLiteral("font-size: 15px;"));
    mark->adjustSize();
    // The mark is a child of the field outside any layout, so its position and height are set by
    // hand.
    mark->move(2, 0);
    mark->setFixedHeight(44);
    mark->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Typed text must start to the right of the mark: a mark 14 px wide gives a margin of 16. The
    // style is set earlier because the width depends on its font size.
    field->setTextMargins(mark->sizeHint().width() + 2, 0, 0, 0);
    return field;
}

}  // namespace

// With phone and username offered in that order, a pick of "username" stands, while a pick of
// "email" gives phone.
QString RegisterPage::methodFor(const api::PublicConfig& c, const QString& picked) {
    const auto offered = c.registerMethods();
    if (offered.isEmpty()) return picked;
    for (const auto& [label, method] : offered)
        if (method == picked) return picked;
    return offered.first().second;
}

bool RegisterPage::needsCode(const api::PublicConfig& c, const QString& method) {
    if (method == QLatin1String("email")) return c.emailCode;
    if (method == QLatin1String("phone")) return c.smsCode;
    // A user name, or a method unknown here, needs no code whatever the configuration says.
    return false;
}

QString RegisterPage::method() const {
    return methodFor(api::AppConfig::I().c(), picked_);
}

RegisterPage::RegisterPage(QWidget* parent) : AuthScaffold(t("login.register"), parent) {
    setObjectName("registerPage");
    QVBoxLayout* col = column();
    col->addWidget(new AuthHeader(t("register.title"), QString(), true));

    closed_ = new QLabel(t("register.closed"));
    closed_->setObjectName("registerClosed");
    closed_->setProperty("role", "danger");
    closed_->setWordWrap(true);
    closed_->setAlignment(Qt::AlignCenter);
    col->addWidget(closed_);

    form_ = new QWidget;
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(gap::kField);
    segments_ = new QWidget;
    segments_->setObjectName("methods");
    segments_->setProperty("surface", "fill");
    segments_->setAttribute(Qt::WA_StyledBackground);
    auto* segRow = new QHBoxLayout(segments_);
    segRow->setContentsMargins(4, 4, 4, 4);
    segRow->setSpacing(4);
    segmentGroup_ = new QButtonGroup(this);
    segmentGroup_->setExclusive(true);
    form->addWidget(segments_);

    explain_ = new QLabel;
    explain_->setObjectName("methodHint");
    explain_->setProperty("role", "soft");
    explain_->setWordWrap(true);
    explain_->setAlignment(Qt::AlignCenter);
    form->addWidget(explain_);

    email_ = textField("email", t("register.email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                Qt::ImhNoPredictiveText);
    form->addWidget(email_);
    // The callback stores the chosen area code in areaCode_, the copy that registerAccount() and
    // sendCode() read.
    phone_ = new PhoneField(areaCode_, [this](QString code) { areaCode_ = code; });
    form->addWidget(phone_);
    username_ = prefixedField("username", t("register.usernamePh"), QStringLiteral("@"));
    username_->setMaxLength(20);
    usernameRow_ = username_;
    form->addWidget(username_);
    // Holds the code field's place in the form, so that renewCodeField() can swap the field
    // without knowing its position.
    codeHost_ = new QWidget;
    auto* codeLayout = new QVBoxLayout(codeHost_);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    form->addWidget(codeHost_);
    nickname_ = textField("nickname", t("register.nicknamePh"));
    nickname_->setMaxLength(24);
    form->addWidget(nickname_);
    password_ = new PasswordField("password", t("register.passwordPh"), true);
    form->addWidget(password_);
    // The placeholder is left to refresh(), since it depends on whether the server requires an
    // invitation.
    invite_ = textField("invite", QString());
    form->addWidget(invite_);
    form->addSpacing(4);
    submit_ = new PrimaryButton(t("register.submit"));
    submit_->setObjectName("submit");
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    form->addWidget(submit_);
    col->addWidget(form_);

    auto* back = linkButton("haveAccount", t("app.auth.registerPage.haveAccount"), true);
    connect(back, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this); nav && nav->top() == this) nav->pop();
    });
    col->addWidget(back, 0, Qt::AlignHCenter);

    // The watch is set before the load starts, so that its result cannot be missed; the refresh()
    // below meanwhile shows the configuration already at hand.
    api::AppConfig::I().config().watch(this, [this](const api::PublicConfig&) { refresh(); });
    launch(this, api::AppConfig::I().load(true));
    refresh();
}

void RegisterPage::pick(const QString& method) {
    if (picked_ == method) return;
    picked_ = method;
    // refresh() replaces the code field only when method() changes. Clearing it here also covers a
    // pick that leaves the method as it was, such as choosing phone when phone was already the
    // fallback.
    if (code_) code_->clear();
    refresh();
}

// deleteLater() keeps the old field alive until control returns to the event loop, so it is hidden
// first; otherwise both could show for a moment. code_ points at the new field from then on.
void RegisterPage::renewCodeField() {
    if (code_) {
        code_->hide();
        code_->deleteLater();
    }
    code_ = new CodeField("code", [this] { return sendCode(); }, false);
    codeHost_->layout()->addWidget(code_);
}

void RegisterPage::refresh() {
    const api::PublicConfig& c = api::AppConfig::I().c();
    // A closed registration hides the whole form, but the rest still runs, so the form is up to
    // date if registration opens again.
    closed_->setVisible(!c.registerOpen);
    form_->setVisible(c.registerOpen);
    const QString m = method();

    const auto offered = c.registerMethods();
    QStringList names;
    for (const auto& [label, name] : offered) names << name;
    // The chips are rebuilt only when the offered methods or their order change; other
    // configuration updates keep the existing buttons.
    if (names != segmentNames_) {
        segmentNames_ = names;
        // buttons() returns the list by value, so taking a button out of the group does not
        // disturb the loop.
        for (QAbstractButton* b : segmentGroup_->buttons()) {
            segmentGroup_->removeButton(b);
            segments_->layout()->removeWidget(b);
            b->hide();
            b->deleteLater();
        }
        for (const auto& [label, name] : offered) {
            auto* b = new QPushButton(label);
            b->setObjectName("method_" + name);
            b->setProperty("variant", "chip");
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setStyleSheet(QStringLiteral("QPushButton { padding: 0 6px; }"));
            // The capture makes its own copy of the name, because the lambda outlives the local
            // list.
            connect(b, &QPushButton::clicked, this, [this, name = name] { pick(name); });
            segmentGroup_->addButton(b);
            static_cast<QHBoxLayout*>(segments_->layout())->addWidget(b, 1);
        }
    }
    // The check mark follows method() rather than the last click, so a fallback chosen for the
    // user is marked too.
    for (QAbstractButton* b : segmentGroup_->buttons())
        b->setChecked(b->objectName() == "method_" + m);
    // A single method leaves nothing to choose, so the row is hidden.
    segments_->setVisible(offered.size() >= 2);

    explain_->setText(t(m == "username" ? "register.usernameSub"
                        : m == "phone"  ? "register.phoneSub"
                                        : "register.emailSub"));
    email_->setVisible(m == "email");
    phone_->setVisible(m == "phone");
    usernameRow_->setVisible(m == "username");
    // A new method gets a fresh code field, so nothing from the previous one carries over; an
    // update that keeps the method keeps the field and what was typed in it.
    if (m != shownMethod_ || !code_) renewCodeField();
    shownMethod_ = m;
    codeHost_->setVisible(needsCode(c, m));
    invite_->setPlaceholderText(t(c.inviteRequired ? "register.invite" : "register.inviteOptional"));
    // Screen readers get the same wording, and it has to be set again whenever the placeholder
    // changes.
    invite_->setAccessibleName(invite_->placeholderText());
    // A configuration change can arrive during a request, and the button must then go on showing
    // it as busy.
    submit_->setBusy(busy_);
}

}  // namespace fenk::ui::auth

#include "moc_register_page.cpp"

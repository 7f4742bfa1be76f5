/*
 * Builds a form for either an e-mail address or a phone number and submits it with the account
 * password. isEmail_ is fixed at construction and decides which input exists, which texts k()
 * selects and which fields body() fills. The code field asks for a code through sendCode(), while
 * the save button goes through save() to change(); both requests take their fields from body().
 * The server configuration decides whether a code is demanded, and a change to it while the page
 * is open shows or hides that field.
 */
#include "ui/me/contact_edit_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "api/app_config.h"
#include "api/auth_api.h"
#include "im/session/im.h"
#include "services/account.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/auth_fields.h"
#include "ui/auth/primary_button.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/me/me_page.h"
#include "ui/widgets/common.h"

namespace fenk::ui::me {

using i18n::t;

ContactEditPage::ContactEditPage(bool isEmail, QString currentValue, QWidget* parent)
    : AuthScaffold(QString(" "), parent), isEmail_(isEmail), current_(std::move(currentValue)) {
    setObjectName("contactEditPage");
    // The title is set here and not passed to the base class, because k() reads isEmail_, which is
    // initialised only after the base. An empty current value means binding a first address,
    // otherwise it is a change.
    setTitle(t(k(current_.isEmpty() ? "bind" : "change")));
    QVBoxLayout* col = column();
    col->setSpacing(auth::gap::kField);
    if (!current_.isEmpty()) {
        auto* now = new QLabel(t(k("current"), {{"value", current_}}));
        now->setObjectName("currentValue");
        now->setProperty("role", "soft");
        now->setWordWrap(true);
        col->addWidget(now);
    }
    if (isEmail_) {
        email_ = auth::textField("value", t("contactEdit.newEmailPlaceholder"));
        email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                    Qt::ImhNoPredictiveText);
        col->addWidget(email_);
    } else {
        // The callback copies each newly chosen area code into areaCode_, which is where body()
        // reads it.
        phone_ = new auth::PhoneField(areaCode_, [this](QString code) { areaCode_ = code; });
        phone_->number()->setObjectName("value");
        col->addWidget(phone_);
    }
    password_ = meSecretField("password", t("contactEdit.passwordPlaceholder"));
    col->addWidget(password_);
    codeHost_ = new QWidget;
    auto* codeLayout = new QVBoxLayout(codeHost_);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    code_ = new auth::CodeField("code", [this] { return sendCode(); }, false);
    codeLayout->addWidget(code_);
    col->addWidget(codeHost_);
    auto* foot = new QLabel(t(k("foot")));
    foot->setObjectName("footnote");
    foot->setProperty("role", "muted");
    foot->setWordWrap(true);
    col->addWidget(foot);
    save_ = new auth::PrimaryButton(t("common.done"));
    save_->setObjectName("save");
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    col->addWidget(save_);
    col->addStretch(1);
    api::AppConfig::I().config().watch(this, [this](const api::PublicConfig&) { refresh(); });
    // Sets the first visibility of the code field from the configuration as it stands now.
    refresh();
}

// Builds a translation key for the kind of contact: k("bind") gives contactEdit.bindEmail or
// contactEdit.bindPhone. A new suffix therefore needs both keys.
QString ContactEditPage::k(const char* suffix) const {
    return QStringLiteral("contactEdit.") + suffix + (isEmail_ ? "Email" : "Phone");
}

// The constructor creates exactly one of the two inputs, so a null email_ means that phone_ is
// set.
QLineEdit* ContactEditPage::valueField() const { return email_ ? email_ : phone_->number(); }

bool ContactEditPage::needCode() const {
    const auto& config = api::AppConfig::I().c();
    return isEmail_ ? config.emailCode : config.smsCode;
}

void ContactEditPage::refresh() { codeHost_->setVisible(needCode()); }

Json ContactEditPage::body() const {
    Json out = Json::object();
    if (isEmail_) {
        out["email"] = sstr(email_->text().trimmed().toLower());
    } else {
        out["areaCode"] = sstr(areaCode_);
        out["phoneNumber"] = sstr(account::cleanPhone(phone_->number()->text()));
    }
    const QString password = password_->text();
    // An empty password stays an empty string and is not turned into a digest.
    out["password"] = sstr(password.isEmpty() ? QString() : api::md5Hex(password));
    return out;
}

// Refusals are thrown as translation keys for the code field that runs this, whereas save() shows
// its refusals as toasts.
QCoro::Task<QString> ContactEditPage::sendCode() {
    if (valueField()->text().trimmed().isEmpty()) throw auth::StateError(k("needNew"));
    if (password_->text().isEmpty()) throw auth::StateError("contactEdit.enterPassword");
    QCoro::Task<QString> sending = auth::im().biz().sendContactCode(body());
    co_return co_await std::move(sending);
}

void ContactEditPage::save() {
    if (busy_) return;
    // A QString, as k() puts its key together at run time.
    QString refusal;
    if (valueField()->text().trimmed().isEmpty())
        refusal = k("enterNew");
    else if (password_->text().isEmpty())
        refusal = "contactEdit.enterPassword";
    else if (needCode() && code_->text().trimmed().isEmpty())
        refusal = "contactEdit.enterCode";
    if (!refusal.isEmpty()) {
        common::toast(this, t(refusal));
        return;
    }
    launch(this, change());
}

QCoro::Task<> ContactEditPage::change() {
    busy_ = true;
    save_->setBusy(true);
    // Taken before the first suspension, so typing during the request does not alter what is sent.
    Json request = body();
    // Depends on the text alone, not on needCode(), so a code typed before the field was hidden is
    // still sent.
    if (const QString code = code_->text().trimmed(); !code.isEmpty())
        request["verifyCode"] = sstr(code);
    Alive alive(this);
    try {
        QCoro::Task<MyIdentity> changing = auth::im().biz().changeContact(std::move(request));
        MyIdentity identity = co_await std::move(changing);
        if (!alive) co_return;
        // The page is made usable again before finish() hands over the identity, which is the last
        // step.
        busy_ = false;
        save_->setBusy(false);
        common::toast(this, t(k("changed")));
        finish(identity);
    } catch (...) {
        if (!alive) co_return;
        busy_ = false;
        save_->setBusy(false);
        common::toast(this, common::errText(std::current_exception()));
    }
}

}  // namespace fenk::ui::me

#include "moc_contact_edit_page.cpp"

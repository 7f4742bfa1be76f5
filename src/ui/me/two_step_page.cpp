/*
 * Shows the two-step setting and switches it, with the last known answer of the back end kept as
 * JSON in state_. The constructor builds a loading view, load() fills state_ and builds again.
 * From then on save() checks the input and starts toggle(), which sends the change, merges the
 * reply into state_ and rebuilds. The widgets are made in build() from state_, so it has to run
 * after each change of that state.
 */
#include "ui/me/two_step_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/auth_api.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/kit/lifetime.h"
#include "ui/me/me_row.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

namespace fenk::ui::me {

using i18n::t;

namespace {

// A missing hint and one that is not a string both come back as empty text.
QString twoStepHintOf(const Json& state) {
    auto it = state.find("hint");
    return it != state.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                : QString();
}

}  // namespace

TwoStepPage::TwoStepPage(QWidget* parent) : MePage(t("twoStep.title"), parent) {
    setObjectName("twoStepPage");
    build();
    launch(this, load());
}

// Anything but a boolean true counts as off, including a state that has not been loaded yet.
bool TwoStepPage::on() const {
    if (!state_) return false;
    auto it = state_->find("on");
    return it != state_->end() && it->is_boolean() && it->get<bool>();
}

// Keys that the reply leaves out survive: {on: false, canEnable: true} with the reply {on: true}
// gives {on: true, canEnable: true}. Only the top level is merged, so a nested value is replaced
// whole. A reply that is not an object changes nothing.
Json TwoStepPage::merged(const Json& state, const Json& reply) {
    Json out = state.is_object() ? state : Json::object();
    if (reply.is_object())
        for (auto it = reply.begin(); it != reply.end(); ++it) out[it.key()] = it.value();
    return out;
}

QCoro::Task<> TwoStepPage::load() {
    Alive alive(this);
    try {
        QCoro::Task<Json> asking = auth::im().biz().getTwoStep();
        Json reply = co_await std::move(asking);
        if (!alive) co_return;
        state_ = std::move(reply);
        build();
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
}

void TwoStepPage::build() {
    clearColumn();
    // The loading and refused views return before any field is made, so the pointers are reset
    // first and do not keep referring to widgets of the cleared column.
    hint_ = password_ = nullptr;
    save_ = nullptr;
    QVBoxLayout* col = column();
    if (!state_) {
        addLoading();
        return;
    }
    const Tg& tg = TgX::tg(this);
    const QString hint = twoStepHintOf(*state_);
    auto* status = new MeRow("status", MeGlyph::Shield, t("twoStep.title"),
                             on() && !hint.isEmpty() ? t("twoStep.hintNow", {{"hint", hint}})
                                                     : QString(),
                             MeRow::Look{.chevron = false});
    // The row only displays the status, so it takes no clicks.
    status->setEnabled(false);
    status->setValue(t(on() ? "twoStep.statusOn" : "twoStep.statusOff"));
    status->findChild<QLabel*>("rowValue")->setStyleSheet(
        "color: " + (on() ? tg.accent : tg.textMuted).name() + ";");
    col->addWidget(status);
    col->addWidget(meFootnote(t("twoStep.intro")));

    // Only an explicit false refuses; a missing or odd value still offers the form. The refusal
    // applies just while the setting is off, so an account that has it on can still turn it off.
    auto canEnable = state_->find("canEnable");
    const bool refused =
        canEnable != state_->end() && canEnable->is_boolean() && !canEnable->get<bool>();
    if (!on() && refused) {
        auto* cannot = new QLabel(t("twoStep.cannot"));
        cannot->setObjectName("cannot");
        cannot->setWordWrap(true);
        cannot->setContentsMargins(16, 8, 16, 8);
        cannot->setStyleSheet("color: " + tg.danger.name() + ";");
        col->addWidget(cannot);
        return;
    }
    auto* fields = new QWidget;
    fields->setProperty("surface", "bg");
    auto* form = new QVBoxLayout(fields);
    form->setContentsMargins(16, 8, 16, 16);
    form->setSpacing(12);
    // A hint can be given only when turning the setting on. While it is on, hint_ stays null.
    if (!on()) {
        hint_ = new QLineEdit;
        hint_->setObjectName("hint");
        hint_->setPlaceholderText(t("twoStep.hintPh"));
        hint_->setMaxLength(kHintMax);
        form->addWidget(hint_);
    }
    password_ = meSecretField("password", t("twoStep.password"));
    form->addWidget(password_);
    save_ = new QPushButton(t(on() ? "twoStep.disable" : "twoStep.enable"));
    save_->setObjectName("save");
    if (on())
        save_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                                 .arg(tg.danger.name(), onColor(tg.danger).name()));
    save_->setEnabled(!busy_);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    form->addWidget(save_);
    col->addWidget(fields);
    col->addWidget(meFootnote(t("twoStep.foot")));
}

void TwoStepPage::save() {
    if (!state_ || busy_) return;
    if (password_->text().isEmpty()) {
        common::toast(this, t("changePassword.enterCurrent"));
        return;
    }
    launch(this, toggle());
}

QCoro::Task<> TwoStepPage::toggle() {
    // The direction is fixed before the request, because on() reads state_, which the reply
    // changes, and the toast at the end still needs the direction that was asked for.
    const bool target = !on();
    busy_ = true;
    save_->setEnabled(false);
    Alive alive(this);
    // Turning off has no hint field, so an empty hint is sent.
    const QString hint = hint_ ? hint_->text().trimmed() : QString();
    try {
        QCoro::Task<Json> putting =
            auth::im().biz().putTwoStep(target, api::md5Hex(password_->text()), hint);
        const Json reply = co_await std::move(putting);
        if (!alive) co_return;
        // Must be cleared before build(), which enables the new button according to busy_.
        busy_ = false;
        // The typed password goes now, not when the old fields are deleted.
        password_->clear();
        if (hint_) hint_->clear();
        state_ = merged(*state_, reply);
        build();
        common::toast(this, t(target ? "twoStep.enabled" : "twoStep.disabled"));
    } catch (...) {
        // After a failed request state_ and the typed fields stay as they were, so the user can
        // correct the password and press the button again.
        if (!alive) co_return;
        busy_ = false;
        save_->setEnabled(true);
        common::toast(this, common::errText(std::current_exception()));
    }
}

}  // namespace fenk::ui::me

#include "moc_two_step_page.cpp"

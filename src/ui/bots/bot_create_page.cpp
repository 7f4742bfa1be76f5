/*
 * Asks for a bot's name and user name, creates the bot, shows its token and moves on to its
 * settings. create() starts run() unless one is already going; run() keeps creating_ and the
 * button's busy state set through both the request and the token dialog. After a failure the page
 * stays with its texts and can try again.
 */
#include "ui/bots/bot_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/primary_button.h"
#include "ui/bots/bot_token_dialog.h"
#include "ui/chats/chats_env.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/widgets/common.h"

namespace fenk::ui::bots {

using i18n::t;

namespace {

// Caption and field get their parent only when the column is added to the page's body layout.
QLineEdit* botCreateField(QVBoxLayout* col, const char* name, const QString& label, int maxLength) {
    auto* caption = new QLabel(label);
    caption->setProperty("role", "muted");
    col->addWidget(caption);
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setMaxLength(maxLength);
    field->setMinimumHeight(40);
    col->addWidget(field);
    col->addSpacing(10);
    return field;
}

}  // namespace

BotCreatePage::BotCreatePage(QWidget* parent) : Page(t("bots.create"), "bg", parent) {
    setObjectName("botCreatePage");
    auto* col = new QVBoxLayout;
    col->setContentsMargins(20, 20, 20, 20);
    name_ = botCreateField(col, "botName", t("bots.name"), 64);
    username_ = botCreateField(col, "botUsername", t("bots.username"), 21);
    username_->setPlaceholderText(t("bots.usernamePh"));
    username_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // The "@" sits before the user name, as it is shown everywhere.
    auto* at = new QLabel("@", username_);
    at->setProperty("role", "muted");
    at->move(8, 10);
    // The label is a child widget, not part of the text. The margin makes typed text start to the
    // right of it, and no "@" is added to the name that run() sends.
    username_->setTextMargins(14, 0, 0, 0);
    button_ = new auth::PrimaryButton(t("bots.createBtn"));
    button_->setObjectName("createBtn");
    connect(button_, &QPushButton::clicked, this, [this] { create(); });
    col->addSpacing(10);
    col->addWidget(button_);
    col->addStretch(1);
    bodyLayout()->addLayout(col);
}

void BotCreatePage::create() {
    if (creating_) return;
    launch(this, run());
}

QCoro::Task<> BotCreatePage::run() {
    Alive alive(this);
    creating_ = true;
    button_->setBusy(true);
    try {
        auto asking = chats::im().biz().createBot(name_->text().trimmed(), username_->text().trimmed());
        BotCreated made = co_await std::move(asking);
        if (!alive) co_return;
        auto showing = showBotToken(this, made.token);
        co_await std::move(showing);
        // Cleared before the Alive check, so this copy of the token is emptied even if the page
        // went away during the dialog.
        made.token.clear();
        if (!alive) co_return;
        // The settings replace this screen, so back leads to where creation started.
        if (Navigator* nav = navigator()) nav->replace(new BotSettingsPage(made.bot.id));
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    if (!alive) co_return;
    creating_ = false;
    button_->setBusy(false);
}

}  // namespace fenk::ui::bots

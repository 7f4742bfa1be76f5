/*
 * Shows one bot's settings and sends the user's edits to the server. The settings_ and loaded_
 * fields decide what rebuild() draws: a spinner, a retry button or the full list of rows. Clicking
 * an editable row launches a coroutine that asks the user where needed and sends the edit; the
 * settings that come back replace settings_, and rebuild() draws the list afresh instead of
 * patching single rows. The page can close during a wait, so the coroutines watch for that with
 * Alive or guard.
 */
#include "ui/bots/bot_pages.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "im/kinds/bot_settings.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/bots/bot_hooks.h"
#include "ui/bots/bot_lists.h"
#include "ui/bots/bot_token_dialog.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/page_scroll.h"
#include "ui/kit/switch.h"
#include "ui/me/me_row.h"
#include "ui/nav/links.h"
#include "ui/nav/nav.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"

namespace fenk::ui::bots {

using i18n::t;
using me::MeGlyph;
using me::MeRow;

// The static is made at the first call and all callers share it, so a hook set through this
// reference is the one face() later tests. A hook may be empty; face() then leaves out its upload
// button.
BotHooks& botHooks() {
    static BotHooks hooks;
    return hooks;
}

namespace {

// The value of on is fixed in the click handler when the row is built. The row stays correct
// because change() ends in a rebuild that replaces it with one built from the current settings.
QWidget* botSwitchRow(const char* name, const QString& title, const QString& hint, bool on,
                      std::function<void(bool)> flip) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 8, 16, 8);
    auto* texts = new QVBoxLayout;
    auto* label = new QLabel(title);
    label->setFont(uiFont(15.5));
    auto* sub = new QLabel(hint);
    sub->setProperty("role", "muted");
    sub->setWordWrap(true);
    texts->addWidget(label);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    auto* sw = new Switch;
    sw->setObjectName(QString(name) + "Switch");
    sw->setChecked(on);
    // The switch shows the server's answer: a press asks, the rebuild shows the result.
    QObject::connect(sw, &QAbstractButton::clicked, sw, [sw, on, flip] {
        // A checkable Qt button has already toggled itself when clicked fires. With on = true it
        // now reads false, this line puts it back to true, and flip receives false. setChecked()
        // does not emit clicked, so the handler is not entered again.
        sw->setChecked(on);
        flip(!on);
    });
    h->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

BotSettingsPage::BotSettingsPage(QString botID, QWidget* parent)
    : Page(t("botSquare.mine"), "grouped", parent), botID_(std::move(botID)) {
    setObjectName("botSettingsPage");
    // Gives the page a body before load() waits for the server; load() draws again once it has an
    // answer or has failed.
    rebuild();
    launch(this, load());
}

// Success fills settings_, failure leaves it as it was, and loaded_ becomes true either way. That
// is how rebuild() tells a failed first load (loaded_ set, settings_ empty) from one still
// running.
QCoro::Task<> BotSettingsPage::load() {
    Alive alive(this);
    try {
        auto asking = chats::im().biz().botSettings(botID_);
        BotSettings s = co_await std::move(asking);
        if (!alive) co_return;
        settings_ = std::move(s);
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    // Checked again because the catch block can also be left with the page already gone, and the
    // lines below write to its members.
    if (!alive) co_return;
    loaded_ = true;
    rebuild();
}

// Draws purely from loaded_ and settings_, so callers must update those two before calling it.
void BotSettingsPage::rebuild() {
    while (QLayoutItem* item = bodyLayout()->takeAt(0)) {
        // The removal is deferred because rebuild() can run inside a click of a widget it removes,
        // as with the retry button. takeAt() hands over the layout item but not its widget, so the
        // two are freed separately.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    setTitle(settings_ ? settings_->name : t("botSquare.mine"));
    if (!loaded_) {
        bodyLayout()->addWidget(new contacts::LoadingSpinner, 1, Qt::AlignCenter);
        return;
    }
    if (!settings_) {
        auto* retry = new QPushButton(t("common.retry"));
        retry->setObjectName("retry");
        connect(retry, &QPushButton::clicked, this, [this] {
            // Reset before rebuild() so that the spinner takes the button's place while the new
            // load runs.
            loaded_ = false;
            rebuild();
            launch(this, load());
        });
        bodyLayout()->addWidget(retry, 1, Qt::AlignCenter);
        return;
    }
    // This reference serves the current drawing only. The click handlers read settings_ when
    // pressed, so none of them holds on to a part of it.
    const BotSettings& s = *settings_;
    const Tg& tg = TgX::tg(this);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 24);
    col->setSpacing(8);
    if (s.disabled) {
        auto* stopped = new QLabel(t("bots.stopped"));
        stopped->setObjectName("stopped");
        stopped->setWordWrap(true);
        QColor back = tg.danger;
        back.setAlphaF(0.12);
        // HexArgb keeps the 12 percent alpha in the background colour. The plain name() used for
        // the text drops alpha and would give a solid block of the same colour as the text.
        stopped->setStyleSheet(QStringLiteral("color: %1; background: %2; padding: 10px 16px;")
                                   .arg(tg.danger.name(), back.name(QColor::HexArgb)));
        col->addWidget(stopped);
    }
    auto* faceButton = new contacts::TapArea([this] { launch(this, face()); });
    faceButton->setObjectName("face");
    faceButton->setFixedSize(88, 88);
    auto* faceLayout = new QVBoxLayout(faceButton);
    faceLayout->setContentsMargins(0, 0, 0, 0);
    // An empty face string means that no picture is set, so the avatar gets nullopt instead of an
    // empty value.
    faceLayout->addWidget(new Avatar(s.id, s.name, s.face.isEmpty() ? std::nullopt : std::optional(s.face), 88));
    col->addSpacing(16);
    col->addWidget(faceButton, 0, Qt::AlignHCenter);
    auto* at = new QLabel("@" + s.username);
    at->setObjectName("username");
    at->setStyleSheet(QStringLiteral("color: %1;").arg(tg.accent.name()));
    col->addWidget(at, 0, Qt::AlignHCenter);

    const QString notSet = t("userProfile.notSet");
    auto* nameRow = new MeRow("name", MeGlyph::Edit, t("bots.name"), s.name, {});
    connect(nameRow, &QAbstractButton::clicked, this,
            [this] { launch(this, editText("name", t("bots.name"), settings_->name, 64)); });
    // The not-set wording appears in the row only. The editor opens with the real, empty text, so
    // the placeholder cannot be saved by accident.
    auto* aboutRow = new MeRow("about", MeGlyph::Edit, t("bots.about"), s.about.isEmpty() ? notSet : s.about, {});
    connect(aboutRow, &QAbstractButton::clicked, this,
            [this] { launch(this, editText("about", t("bots.about"), settings_->about, 120)); });
    auto* descRow = new MeRow("description", MeGlyph::Edit, t("bots.description"),
                              s.description.isEmpty() ? notSet : s.description, {});
    connect(descRow, &QAbstractButton::clicked, this,
            [this] { launch(this, editText("description", t("bots.description"), settings_->description, 512)); });
    auto* cmdRow = new MeRow("commands", MeGlyph::Key, t("bots.commands"));
    cmdRow->setValue(t("bots.commandCount", {{"n", QString::number(s.commands.size())}}));
    connect(cmdRow, &QAbstractButton::clicked, this, [this] { launch(this, commands()); });
    col->addWidget(me::meGroup({nameRow, aboutRow, descRow, cmdRow}));

    // The switch handlers below copy this lambda, because the local one is gone by the time a
    // switch is pressed.
    auto flip = [this](Json partial) { launch(this, change(std::move(partial))); };
    // The stored flag is negative and the switch positive, hence the inversion. With noGroups =
    // true the switch shows off, and a press passes true to allowGroupsChange().
    auto* groupsRow = botSwitchRow("allowGroups", t("bots.allowGroups"), t("bots.allowGroupsHint"), !s.noGroups,
                                   [flip](bool on) { flip(bot_settings::allowGroupsChange(on)); });
    // Inverted as well: allMessages = false shows privacy as on, and a press passes false to
    // privacyChange().
    auto* privacyRow = botSwitchRow("privacy", t("bots.privacy"), t("bots.privacyHint"), !s.allMessages,
                                    [flip](bool on) { flip(bot_settings::privacyChange(on)); });
    auto* publicRow = botSwitchRow("public", t("bots.public"), t("bots.publicHint"), s.isPublic,
                                   [flip](bool on) { flip(Json{{"public", on}}); });
    // This row only informs; it has no click handler, so its chevron is turned off.
    auto* stateRow = new MeRow("squareState", MeGlyph::Shield, t("bots.squareState"), {.chevron = false});
    stateRow->setValue(t(squareState(s.square).first));
    col->addWidget(me::meGroup({groupsRow, privacyRow, publicRow, stateRow}));

    auto* addRow = new MeRow("addToChat", MeGlyph::Computer, t("bots.addToChat"));
    connect(addRow, &QAbstractButton::clicked, this,
            [this] { chats::push(this, new BotAddToChatPage(settings_->username, QString())); });
    auto* resetRow = new MeRow("resetToken", MeGlyph::Key, t("bots.resetToken"));
    connect(resetRow, &QAbstractButton::clicked, this, [this] { launch(this, resetToken()); });
    auto* deleteRow = new MeRow("delete", MeGlyph::Logout, t("bots.delete"), {.danger = true});
    connect(deleteRow, &QAbstractButton::clicked, this, [this] { launch(this, remove()); });
    col->addWidget(me::meGroup({addRow, resetRow, deleteRow}));
    col->addStretch(1);
    bodyLayout()->addWidget(pageScroll(content), 1);
}

// The strings are taken by value because they are read after the prompt's wait, when the caller's
// own may no longer exist.
QCoro::Task<> BotSettingsPage::editText(QString key, QString title, QString current, int limit) {
    auto asking = common::prompt(this, title, limit, {.initial = current});
    auto askingGuarded = guard(this, std::move(asking));
    const std::optional<QString> answer = co_await std::move(askingGuarded);
    // A dismissed prompt and an unchanged text both end here without a request. Since current is
    // trimmed first, getting "Bot" back for a stored " Bot " counts as no change.
    if (!answer || *answer == current.trimmed()) co_return;
    // A name may not be emptied, but an empty about or description is sent on, which lets the user
    // clear it.
    if (key == "name" && answer->isEmpty()) co_return;
    auto changing = change(Json{{key.toStdString(), answer->toStdString()}});
    co_await std::move(changing);
}

// Text edits, switches and picture changes all end here. The reply is a whole BotSettings, so the
// page shows what the server stored and not what was typed.
QCoro::Task<> BotSettingsPage::change(Json partial) {
    Alive alive(this);
    try {
        auto asking = chats::im().biz().updateBot(botID_, std::move(partial));
        BotSettings s = co_await std::move(asking);
        if (!alive) co_return;
        settings_ = std::move(s);
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    // Runs after a failure too; settings_ is then unchanged and the rows show the last known
    // values.
    if (alive) rebuild();
}

// The sheet's buttons only close it with the string "change" or "default". The work itself starts
// after the sheet has returned that choice.
QCoro::Task<> BotSettingsPage::face() {
    if (!settings_) co_return;
    auto* sheet = new QWidget;
    auto* col = new QVBoxLayout(sheet);
    const bool canUpload = bool(botHooks().pickAndUploadPicture);
    if (canUpload) {
        auto* change = new QPushButton(t("bots.changeFace"));
        change->setObjectName("changeFace");
        connect(change, &QPushButton::clicked, change, [change] { closeModal(change, QString("change")); });
        col->addWidget(change);
    }
    if (!settings_->face.isEmpty()) {
        auto* reset = new QPushButton(t("bots.defaultFace"));
        reset->setObjectName("defaultFace");
        connect(reset, &QPushButton::clicked, reset, [reset] { closeModal(reset, QString("default")); });
        col->addWidget(reset);
    }
    if (col->count() == 0) {
        // With neither button there is nothing to choose. The sheet has no parent and was not
        // handed to showSheet(), so it must be freed here.
        delete sheet;
        co_return;
    }
    auto showing = showSheet<QString>(this, sheet);
    auto showingGuarded = guard(this, std::move(showing));
    const std::optional<QString> choice = co_await std::move(showingGuarded);
    if (!choice) co_return;
    if (*choice == "default") {
        // Stores the empty face, the same value that rebuild() treats as no picture.
        auto changing = change(Json{{"face", ""}});
        co_await std::move(changing);
        co_return;
    }
    try {
        // The catch-all below is there for picking and uploading. change() handles errors of its
        // own request, so one failure is not reported twice.
        auto uploading = botHooks().pickAndUploadPicture(this);
        auto uploadingGuarded = guard(this, std::move(uploading));
        const std::optional<QString> url = co_await std::move(uploadingGuarded);
        if (!url) co_return;
        auto changing = change(Json{{"face", url->toStdString()}});
        co_await std::move(changing);
    } catch (const ViewClosed&) {
        // Has to get past the catch-all, whose toast needs a page that is still there.
        throw;
    } catch (...) {
        common::toast(this, common::errText(std::current_exception()));
    }
}

QCoro::Task<> BotSettingsPage::commands() {
    if (!settings_) co_return;
    // The pushed page hands back complete settings, which are adopted without another request. No
    // result means nothing was saved, and the page stays as it is.
    auto pushing = nav::push<BotSettings>(this, new BotCommandsPage(botID_, settings_->commands));
    auto pushingGuarded = guard(this, std::move(pushing));
    const std::optional<BotSettings> saved = co_await std::move(pushingGuarded);
    if (saved) {
        settings_ = *saved;
        rebuild();
    }
}

QCoro::Task<> BotSettingsPage::resetToken() {
    auto asking = common::confirm(this, t("bots.resetToken"),
                                  {.body = t("bots.resetAsk"), .ok = t("bots.resetBtn"), .danger = true});
    auto askingGuarded = guard(this, std::move(asking));
    if (!co_await std::move(askingGuarded)) co_return;
    try {
        auto resetting = chats::im().biz().resetBotToken(botID_);
        auto resettingGuarded = guard(this, std::move(resetting));
        QString token = co_await std::move(resettingGuarded);
        auto showing = showBotToken(this, token);
        // The dialog has its own copy, passed by value. Clearing this one keeps the token from
        // lingering in this coroutine for as long as the dialog is open.
        token.clear();
        co_await std::move(showing);
    } catch (const ViewClosed&) {
        throw;
    } catch (...) {
        common::toast(this, common::errText(std::current_exception()));
    }
}

QCoro::Task<> BotSettingsPage::remove() {
    if (!settings_) co_return;
    auto asking = common::confirm(this, t("bots.delete"),
                                  {.body = t("bots.deleteAsk", {{"name", settings_->name}}),
                                   .ok = t("common.delete"),
                                   .danger = true});
    auto askingGuarded = guard(this, std::move(asking));
    if (!co_await std::move(askingGuarded)) co_return;
    try {
        auto deleting = chats::im().biz().deleteBot(botID_);
        auto deletingGuarded = guard(this, std::move(deleting));
        co_await std::move(deletingGuarded);
        // Reached only when the delete request returned without throwing. After a failure the page
        // stays open and shows the error.
        finish(true);
    } catch (const ViewClosed&) {
        throw;
    } catch (...) {
        common::toast(this, common::errText(std::current_exception()));
    }
}

}  // namespace fenk::ui::bots

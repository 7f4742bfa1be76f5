// The Me tab's flows: opening the profile, signing out and the contact
// service's topic sheet.
#include "desktop/updater.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/me/me_tab.h"
#include "ui/me/my_profile_page.h"
#include "ui/nav/nav.h"
#include "ui/nav/split.h"
#include "ui/settings/settings_sheet.h"
#include "ui/widgets/common.h"

namespace fenk::ui::me {

using i18n::t;
using settings::SettingsIcon;

namespace {

// Tells the back end which topic the user opened the support chat for; its
// failure does not concern the user.
QCoro::Task<> meStartSupport(Im& im, QString topic) {
    // topic is taken by value so that it lives in this coroutine's own frame: contactService()
    // does not wait for it and may finish first.
    try {
        QCoro::Task<Json> sending =
            im.biz().startSupport(topic, "Windows " + Updater::currentVersion());
        co_await std::move(sending);
    } catch (...) {
    }
}

}  // namespace

QCoro::Task<> MeTab::openProfile() {
    Alive alive(this);
    // Resumes when the profile page is closed. The result is not used, because the page can have
    // changed the identity however it was left.
    QCoro::Task<std::optional<bool>> shown = nav::push(this, new MyProfilePage(im_));
    co_await std::move(shown);
    if (!alive) co_return;
    // A changed e-mail, phone or user name shows in the account label.
    QCoro::Task<> loading = loadIdentity();
    co_await std::move(loading);
}

QCoro::Task<> MeTab::logout() {
    const QString me = im_.session() ? im_.session()->userID : QString();
    const QList<Session> saved = im_.store() ? im_.store()->savedAccounts() : QList<Session>();
    // The next account only supplies the name for the question; no switch is started here. If no
    // other saved account has a token, more is a null string and the question goes without the
    // note.
    const std::optional<Session> next = meNextAccount(saved, me);
    const QString more = next ? t("settings.switchNote", {{"name", next->label()}}) : QString();
    QCoro::Task<bool> asking = common::confirm(
        this, t("settings.logout"),
        {.body = t("settings.logoutConfirm", {{"more", more}}), .ok = t("settings.logoutBtn"),
         .danger = true});
    QCoro::Task<bool> guarded = guard(this, std::move(asking));
    const bool yes = co_await std::move(guarded);
    // Nothing has been changed up to here, so declining leaves the session as it is.
    if (!yes) co_return;
    QCoro::Task<> out = im_.logoutCurrent();
    co_await std::move(out);
}

QCoro::Task<> MeTab::contactService() {
    // Checked before the sheet opens, so that the user does not choose a topic and only then learn
    // that there is no connection.
    if (!im_.ready.get()) {
        common::toast(this, t("app.settingsTab.connecting"));
        co_return;
    }
    std::vector<settings::SheetChoice> topics = {
        {"suggestion", SettingsIcon::lightBulb, t("settings.topicSuggestion"),
         t("settings.topicSuggestionSub")},
        {"bug", SettingsIcon::bug, t("settings.topicBug"), t("settings.topicBugSub")},
        {"account", SettingsIcon::manageAccounts, t("settings.topicAccount"),
         t("settings.topicAccountSub")},
        {"other", SettingsIcon::chatBubble, t("settings.topicOther"), t("settings.topicOtherSub")},
    };
    QCoro::Task<std::optional<QString>> picking =
        settings::pickFromSheet(this, t("settings.supportTitle"), std::move(topics));
    QCoro::Task<std::optional<QString>> guarded = guard(this, std::move(picking));
    const std::optional<QString> topic = co_await std::move(guarded);
    // No topic means no choice was made, so neither the report nor the chat follows.
    if (!topic) co_return;
    // Launched rather than awaited, so a slow or failed report does not hold up the chat.
    launch(this, meStartSupport(im_, *topic));
    try {
        QCoro::Task<imsdk::ImConversation> finding = im_.conversationFor("fenkservice");
        QCoro::Task<imsdk::ImConversation> found = guard(this, std::move(finding));
        const imsdk::ImConversation conversation = co_await std::move(found);
        split::showChat(Navigator::rootOf(this), conversation);
    } catch (const ViewClosed&) {
        // Passed on ahead of the general handler, because the toast there needs a view that still
        // exists.
        throw;
    } catch (const std::exception& e) {
        common::toast(this, t("settings.openServiceFailed", {{"err", common::errText(e)}}));
    }
}

// MeTab keeps a reference to this shared Im, so it must outlive the tab.
QWidget* createMeTabBody(QWidget* parent) { return new MeTab(Im::I(), parent); }

}  // namespace fenk::ui::me

/*
 * Fills the hooks by which the settings pages, the message menu and the Me tab open screens, and
 * loads settings in the background. The page builders create a new widget at each call. The
 * preview setting is synced from two places, the start of the Me tab and the sign-in state, while
 * the translation settings load only from the first. Both callbacks keep a reference to im, so it
 * has to live as long as they do.
 */
#include "app/settings_wiring.h"

#include "im/session/im.h"
#include "im/pipeline/notifier_prefs.h"
#include "services/settings_prefs.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/contacts/friend_requests_page.h"
#include "ui/groups/group_invites_page.h"
#include "im/pipeline/tr_settings.h"
#include "ui/settings/chat_settings_page.h"
#include "ui/settings/language_settings_page.h"
#include "ui/settings/menu_settings_page.h"
#include "ui/settings/notification_settings_page.h"
#include "ui/settings/privacy_settings_page.h"
#include "ui/settings/settings_hooks.h"
#include "ui/settings/settings_pages.h"
#include "im/session/im_async.h"

namespace fenk::app {

void wireSettingsPages(Im& im) {
    ui::chat::menu::chatMenuExtras().menuSettingsPage = []() -> QWidget* {
        return new ui::settings::MessageMenuSettingsPage;
    };
    ui::settings::SettingsPages& pages = ui::settings::SettingsPages::I();
    pages.notify = []() -> QWidget* { return new ui::settings::NotifySettingsPage; };
    pages.privacy = []() -> QWidget* { return new ui::settings::PrivacyPage; };
    pages.lang = []() -> QWidget* { return new ui::settings::LangTranslatePage; };
    pages.chat = []() -> QWidget* { return new ui::settings::ChatSettingsPage; };
    // Each start of the Me tab: the translation settings (whether the
    // language page shows its lower half) and the server's "hidePreview".
    pages.meTabStarted = [&im] {
        // The lambda captures nothing, so its coroutine does not depend on the lambda object,
        // which is gone once this statement ends.
        im_async::spawn([]() -> QCoro::Task<> {
            QCoro::Task<bool> loading = Tr::I().load();
            co_await std::move(loading);
        }());
        // Spawned separately, so neither load waits for the other or is stopped by the other's
        // failure.
        im_async::spawn(settings_prefs::syncPreviewPref(im));
    };
    ui::settings::SettingsHooks& hooks = ui::settings::settingsHooks();
    hooks.blacklistPage = []() -> QWidget* { return new ui::contacts::BlacklistPage; };
    hooks.groupInvitesPage = []() -> QWidget* { return new ui::groups::GroupInvitesPage; };
    // The server's "hidePreview" reaches the Notifier at every sign-in, page opened or not.
    im.signedIn.bind(&im, [&im](const bool& in) {
        // Signing out also arrives here, with in false, and starts no request.
        if (in) im_async::spawn(settings_prefs::syncPreviewPref(im));
    });
}

}  // namespace fenk::app

#include "app/settings_wiring.h"

#include "im/session/im.h"
#include "services/settings_prefs.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/contacts/friend_requests_page.h"
#include "ui/settings/menu_settings_page.h"
#include "ui/settings/settings_hooks.h"
#include "im/session/im_async.h"

namespace fenk::app {

void wireSettingsPages(Im& im) {
    ui::chat::menu::chatMenuExtras().menuSettingsPage = []() -> QWidget* {
        return new ui::settings::MessageMenuSettingsPage;
    };
    ui::settings::SettingsHooks& hooks = ui::settings::settingsHooks();
    hooks.blacklistPage = []() -> QWidget* { return new ui::contacts::BlacklistPage; };
    // The server's "hidePreview" reaches the Notifier at every sign-in, page opened or not.
    im.signedIn.bind(&im, [&im](const bool& in) {
        if (in) im_async::spawn(settings_prefs::syncPreviewPref(im));
    });
}

}  // namespace fenk::app

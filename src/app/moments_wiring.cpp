#include "app/moments_wiring.h"

#include "ui/chats/chats_env.h"
#include "ui/home/home_services.h"
#include "im/session/im.h"
#include "ui/moments/album_page.h"
#include "ui/moments/moments_pages.h"
#include "ui/moments/profile_moments.h"
#include "ui/moments/settings_pages.h"
#include "ui/profile/profile_hooks.h"
#include "ui/settings/settings_hooks.h"
#include "ui/settings/settings_pages.h"

namespace fenk::app {

void wireMomentsScreens() {
    auto& home = ui::HomeServices::I();
    home.momentsMenuButton = [](QWidget* parent) { return ui::moments::makeMenuButton(parent, false); };
    home.momentsComposeButton = [](QWidget* parent) { return ui::moments::makeComposeButton(parent, false); };
    // The Me tab's posts tile is the way into moments: the own album, whose
    // bar holds the moments menu (inbox, settings, tags) and whose camera
    // tile starts a post.
    ui::settings::SettingsPages::I().posts = []() -> QWidget* {
        const Im& im = ui::chats::im();
        return new ui::moments::AlbumPage(im.session() ? im.session()->userID : QString(), /*fromMeTab=*/true);
    };
    ui::settings::settingsHooks().momentsSettingsPage = [] { return new ui::moments::MomentsSettingsPage(); };
    ui::profile::profileHooks().moments = [](const QString& userID, bool isFriend) -> QWidget* {
        return new ui::moments::ProfileMoments(userID, isFriend);
    };
    using ui::chats::Screen;
    auto& hooks = ui::chats::hooks();
    // Screens of other areas keep answering through the earlier hook.
    auto earlier = hooks.pageFor;
    hooks.pageFor = [earlier](Screen screen, const QString& arg) -> QWidget* {
        if (screen == Screen::tags) return new ui::moments::TagsPage();
        return earlier ? earlier(screen, arg) : nullptr;
    };
}

}  // namespace fenk::app

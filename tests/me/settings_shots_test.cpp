// Pictures of the settings pages (notifications, message menu, shortcuts,
// chat, nudges, privacy, language) and their dialogs in both appearances,
// for a look by eye (FENK_SHOTS_DIR, else the test profile's "shots" folder).
#include "me_fixture.h"

#include "desktop/desktop_keys.h"
#include "im/pipeline/pipeline_wiring.h"
#include "im/pipeline/tr_settings.h"
#include "ui/chat/menu/menu_prefs.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/settings/chat_settings_page.h"
#include "ui/settings/language_settings_page.h"
#include "ui/settings/menu_settings_page.h"
#include "ui/settings/notification_settings_page.h"
#include "ui/settings/nudge_settings_page.h"
#include "ui/settings/privacy_settings_page.h"
#include "ui/settings/shortcut_settings_page.h"

namespace fenk::test {
namespace {

using ui::Brightness;

class SettingsShots : public MeTest, public ::testing::WithParamInterface<Brightness> {
protected:
    // The base set-up runs first. Changing the mode starts a timed colour change, so the clock is
    // moved on by its full length and the pictures show the final colours.
    void SetUp() override {
        MeTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    // The navigator goes first and its pending deletes are flushed while the fixture still stands;
    // the base tear-down comes last. The mode and the menu layout live outside the fixture, so
    // they are put back by hand, or the next test would start with this one's.
    void TearDown() override {
        nav.reset();
        flushDeletes();
        ui::chat::menu::menu_prefs::resetForTests();
        ui::chat::menu::menu_prefs::messageMenuLayout().set({});
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        MeTest::TearDown();
    }
    // Saves the navigator as it looks now, under the page's name plus the appearance, so the light
    // and dark runs don't overwrite each other. The 400 ms step of the test clock lets timed
    // effects finish.
    void shot(const QString& name) {
        clock.clock.advance(400);
        // The condition is never true, so this is a plain wait that gives replies from the test
        // server time to arrive.
        waitUntil([] { return false; }, 250);
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/settings_" + name + "_" + suffix + ".png"));
    }
    // Shows one page at a time: it drops the page before, flushes its delete, then pushes the new
    // one. The navigator must already hold a first page to pop back to. The pointer comes back
    // with its own type, so a caller can go on using the page.
    template <typename P>
    P* page(P* p) {
        nav->popToFirst();
        flushDeletes();
        nav->push(p);
        showSized(nav.get(), 460, 860);
        return p;
    }
};

TEST_P(SettingsShots, Pages) {
    Im& im = signedIn();
    // An empty first page, there so that page() has something to pop back to.
    nav->push(new QWidget);
    // The replies are set before the pages open, so that a page asking for its settings finds
    // them.
    backend.server.replyJson("GET", "/biz/me/prefs", {{"hidePresence", true}, {"voiceFrom", "friends"},
                                                      {"messageMenu", {{"main", {"reply", "copy", "delete"}}}}});
    backend.server.replyJson("GET", "/biz/moments/feed/settings", {{"personalized", true}});
    backend.server.replyJson("GET", "/biz/me/nudge", {{"mode", "all"}, {"text", "poke!"}, {"defaultText", "nudged you"}});
    page(new ui::settings::NotifySettingsPage);
    shot("notify");
    page(new ui::settings::MessageMenuSettingsPage);
    shot("message_menu");
    DesktopKeys::resetForTests();
    page(new ui::settings::ShortcutSettingsPage);
    shot("shortcuts");
    auto* recorder = new ui::settings::ShortcutRecorder("Search");
    ui::openModal(nav.get(), ui::ModalKind::Dialog, recorder);
    // Ctrl+Shift+K is handed straight to the recorder, with no real key event.
    recorder->record(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    shot("shortcut_recorder");
    ui::closeModal(recorder, std::any{});
    auto* chat = page(new ui::settings::ChatSettingsPage);
    shot("chat");
    // Started without waiting for it: the dialog stays open until it is closed below, and waiting
    // here would block before the picture is taken.
    ui::launch(chat, chat->pickMascot());
    shot("mascot_dialog");
    ui::closeModal(need(nav->overlay(), "mascotDialog"), std::any{});
    page(new ui::settings::NudgeSettingsPage);
    shot("nudge");
    // Three invites and the nudge switch are in place before the privacy page is built.
    im.groupInvites.set(3);
    setConfig({{"nudge", true}});
    page(new ui::settings::PrivacyPage);
    shot("privacy");
    pipeline::attachBiz([&im]() -> api::BizApi* { return &im.biz(); });
    // The instance is replaced before the page opens and again at the end, so the forced
    // "available" flag doesn't reach the second appearance's run.
    Tr::resetInstance();
    backend.server.replyJson("GET", "/biz/me/translate", {{"available", true}, {"lang", "en"}, {"mode", "only"}});
    Tr::I().available = true;
    page(new ui::settings::LangTranslatePage);
    shot("language");
    Tr::resetInstance();
}

// Each test runs twice, and the ending of its name matches the ending of its picture files.
INSTANTIATE_TEST_SUITE_P(Appearances, SettingsShots, ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) { return info.param == Brightness::Dark ? "dark" : "light"; });

}  // namespace
}  // namespace fenk::test

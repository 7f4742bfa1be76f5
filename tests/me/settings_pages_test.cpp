// The settings pages against canned back-end replies: what each page reads
// from the preference object, what one change sends (one key per write),
// what it changes in the running app (Notifier, menu layout, key bindings),
// and how a refused write is undone.
#include "me_fixture.h"

#include "desktop/desktop_keys.h"
#include "im/pipeline/notifier.h"
#include "services/preferences.h"
#include "services/session_store.h"
#include "im/pipeline/notifier_prefs.h"
#include "services/settings_prefs.h"
#include "ui/chat/menu/menu_prefs.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/overlay.h"
#include "ui/settings/chat_settings_page.h"
#include "ui/settings/language_settings_page.h"
#include "ui/settings/menu_order_list.h"
#include "ui/settings/menu_settings_page.h"
#include "ui/settings/menu_settings_rules.h"
#include "ui/settings/notification_settings_page.h"
#include "ui/settings/nudge_settings_page.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/privacy_settings_page.h"
#include "ui/settings/settings_hooks.h"
#include "ui/settings/settings_rows.h"
#include "ui/settings/shortcut_settings_page.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace fenk::test {
namespace {

using ui::chat::menu::MenuLayout;
using ui::settings::SettingRow;
namespace menu_prefs = ui::chat::menu::menu_prefs;

// Settings here live in process-wide objects (hooks, Notifier flags, menu layout), so this fixture
// gives each test a known start and puts them back afterwards. A test sets the canned replies
// first, opens a page, lets its load arrive, then clicks rows by key and checks the request body,
// the local store and the running app. The replies must be in place before the page is opened,
// because opening it starts the load.
class SettingsPages : public MeTest {
protected:
    void SetUp() override {
        MeTest::SetUp();
        savedHooks_ = ui::settings::settingsHooks();
        // Both flags start at the opposite of what the notification test drives them to, so a
        // change seen there comes from the page and not from an earlier test.
        Notifier::I().hidePreview = false;
        Notifier::I().chime = true;
    }
    // The order matters. The navigation and its pending deletes go first, so that no open page
    // still follows the hooks or the menu layout while these are put back. The base teardown comes
    // last.
    void TearDown() override {
        nav.reset();
        flushDeletes();
        ui::settings::settingsHooks() = savedHooks_;
        menu_prefs::resetForTests();
        menu_prefs::messageMenuLayout().set(MenuLayout());
        MeTest::TearDown();
    }
    // Puts a blank widget under the page, so the page is not the bottom of the navigation stack.
    template <typename P>
    P* openPage(P* page) {
        nav->push(new QWidget);
        return open(page);
    }
    SettingRow* row(QWidget* page, const char* key) { return need<SettingRow>(page, key); }
    bool checked(QWidget* page, const char* key) { return row(page, key)->isChecked(); }
    // Counts PUTs alone, by exact path. requestsTo also counts the page's own load, so it cannot
    // show by itself that nothing was written.
    int putCount(const QString& path) const {
        int n = 0;
        for (const auto& r : backend.server.requests()) n += r.path() == path && r.method == "PUT";
        return n;
    }
    // Expects no earlier PUT to the feed path, since it waits for a count of exactly 1. setChecked
    // puts the row to off without the click path and its question, so the click that follows is a
    // pure off-to-on change. An ASSERT that fails in here leaves only this helper; the calling
    // test goes on.
    void feedOffThenOn(QWidget* page) {
        need<SettingRow>(page, "personalized")->setChecked(false);
        ASSERT_TRUE(click(page, "personalized"));
        ASSERT_TRUE(waitUntil([&] { return putCount("/biz/moments/feed/settings") == 1; }));
        EXPECT_EQ(lastBody("/biz/moments/feed/settings"), (Json{{"personalized", true}}));
        EXPECT_FALSE(nav->overlay()->hasModal());
    }
    // Lets the page's load arrive.
    void settle() { pump(); }

    ui::settings::SettingsHooks savedHooks_;
};

// The row is the inverse of the stored key: "show-preview" is checked while hidePreview is false.
// The test walks through a load with a wrong type, an accepted write, a refused write and the
// local-only chime.
TEST_F(SettingsPages, NotificationPageMirrorsHidePreviewAndDrivesTheNotifier) {
    Im& im = signedIn();
    backend.server.replyJson("GET", "/biz/me/prefs", {{"hidePreview", "yes"}});
    backend.server.replyJson("PUT", "/biz/me/prefs", {{"ok", true}});
    auto* page = openPage(new ui::settings::NotifySettingsPage);
    settle();
    EXPECT_TRUE(checked(page, "show-preview")) << "a non-boolean reads as false: previews shown";
    // The fallback passed to getBool is the opposite of the expected value, so the check passes
    // only if the load really stored false. The other store checks do the same.
    EXPECT_FALSE(im.store()->getBool("hidePreview", true));

    ASSERT_TRUE(click(page, "show-preview"));
    // The write is asynchronous, so the test waits for its last visible effect before it looks at
    // the body and the store.
    ASSERT_TRUE(waitUntil([&] { return Notifier::I().hidePreview; }));
    EXPECT_EQ(lastBody("/biz/me/prefs"), (Json{{"hidePreview", true}})) << "one key only";
    EXPECT_TRUE(im.store()->getBool("hidePreview", false));

    // A refused write: the toast, then the server's value is shown again.
    backend.server.replyJson("PUT", "/biz/me/prefs", {{"error", "down"}}, 503);
    // The GET reply now agrees with the write accepted above. The row therefore ends unchecked
    // whether the page reloads or steps back to its former value.
    backend.server.replyJson("GET", "/biz/me/prefs", {{"hidePreview", true}});
    ASSERT_TRUE(click(page, "show-preview"));
    EXPECT_TRUE(checked(page, "show-preview")) << "shown at once";
    ASSERT_TRUE(waitUntil([&] { return !checked(page, "show-preview"); }));
    // The error is filled in as "%" and the text is cut there, which leaves the fixed words before
    // it. With a text like "Not saved: {err}" the toast would have to start with "Not saved: ",
    // whatever error follows.
    EXPECT_TRUE(toast().startsWith(tr("settings.saveFailed", {{"err", "%"}}).section('%', 0, 0))) << toast().toStdString();
    EXPECT_TRUE(Notifier::I().hidePreview) << "the failed write changed nothing";

    // The chime: in the Notifier at once, stored, never sent.
    const int writesBefore = requestsTo("/biz/me/prefs");
    ASSERT_TRUE(click(page, "chime"));
    EXPECT_FALSE(Notifier::I().chime);
    EXPECT_FALSE(im.store()->getBool("chime", true));
    // Gives a request sent by mistake the time to arrive. Without it the count below could be read
    // too early and pass.
    pump();
    EXPECT_EQ(requestsTo("/biz/me/prefs"), writesBefore);
}

// The sync must work with no settings page open. The failing second call runs while hidePreview is
// true, so a fall back to false would be noticed.
TEST_F(SettingsPages, PreviewSyncReachesTheNotifierWithoutThePage) {
    Im& im = signedIn();
    backend.server.replyJson("GET", "/biz/me/prefs", {{"hidePreview", true}});
    await(settings_prefs::syncPreviewPref(im));
    EXPECT_TRUE(Notifier::I().hidePreview);
    EXPECT_TRUE(im.store()->getBool("hidePreview", false));
    backend.server.replyJson("GET", "/biz/me/prefs", {{"error", "down"}}, 500);
    await(settings_prefs::syncPreviewPref(im));
    EXPECT_TRUE(Notifier::I().hidePreview) << "a failure changes nothing";
}

TEST_F(SettingsPages, PrivacyPrefsReadOnlyExactValues) {
    struct Case {
        const char* what;
        Json prefs;
        // An expected value of {} stands for the struct's own defaults, so the table does not
        // repeat them.
        settings_prefs::PrivacyPrefs expected;
    };
    // Only a real boolean true switches a flag on: the text "true" and the number 1 both leave the
    // default. voiceFrom takes a known word; "robots" and the number 2 fall back to the default as
    // well.
    const std::vector<Case> cases = {
        {"empty", Json::object(), {}},
        {"not an object", Json::array(), {}},
        {"text and numbers are not true",
         {{"friendsOnlyDM", "true"}, {"hidePresence", 1}, {"voiceFrom", "robots"}}, {}},
        {"all set",
         {{"friendsOnlyDM", true}, {"hidePresence", true}, {"groupInviteApproval", true},
          {"hideForwardName", true}, {"voiceFrom", "none"}},
         {true, true, true, true, "none"}},
        {"voice from friends", {{"voiceFrom", "friends"}}, {.voiceFrom = "friends"}},
        {"voice not a text", {{"voiceFrom", 2}}, {}},
    };
    for (const Case& c : cases) {
        // The fields are compared one by one, so a failure names the field and, through the case
        // text, the input.
        const auto got = settings_prefs::PrivacyPrefs::fromJson(c.prefs);
        EXPECT_EQ(got.friendsOnly, c.expected.friendsOnly) << c.what;
        EXPECT_EQ(got.hidePresence, c.expected.hidePresence) << c.what;
        EXPECT_EQ(got.inviteApproval, c.expected.inviteApproval) << c.what;
        EXPECT_EQ(got.hideForwardName, c.expected.hideForwardName) << c.what;
        EXPECT_EQ(got.voiceFrom, c.expected.voiceFrom) << c.what;
    }
}

TEST_F(SettingsPages, PrivacyPageWritesOneKeyAndRevertsOnRefusal) {
    Im& im = signedIn();
    // The local copy starts out as true while the server's reply lacks the key. A missing key
    // reads as false, and the load must overwrite the stale copy with it.
    im.store()->setBool("friendsOnlyDM", true);
    backend.server.replyJson("GET", "/biz/me/prefs", {{"hidePresence", true}, {"voiceFrom", "friends"}});
    backend.server.replyJson("PUT", "/biz/me/prefs", {{"ok", true}});
    backend.server.replyJson("GET", "/biz/moments/feed/settings", {{"personalized", true}});
    // One above the largest count shown in full, so the badge must read "99+". The later set(0)
    // reaches the open page without a reload and takes the badge away.
    im.groupInvites.set(100);
    auto* page = openPage(new ui::settings::PrivacyPage);
    settle();
    EXPECT_FALSE(checked(page, "friends-only"));
    EXPECT_TRUE(checked(page, "hide-presence"));
    // This row is inverted too: hideForwardName is missing, so it reads as false and the row is
    // checked. Clicking it therefore sends true.
    EXPECT_TRUE(checked(page, "forward-name"));
    EXPECT_TRUE(checked(page, "voice-friends"));
    EXPECT_FALSE(im.store()->getBool("friendsOnlyDM", true)) << "the local copies follow the server";
    EXPECT_TRUE(im.store()->getBool("hidePresence", false));
    auto* invites = need<ui::settings::MeRow>(page, "group-invites");
    ASSERT_NE(invites->badge(), nullptr);
    EXPECT_EQ(invites->badge()->accessibleName(), "99+");
    im.groupInvites.set(0);
    EXPECT_EQ(invites->badge(), nullptr) << "none: the chevron alone";

    ASSERT_TRUE(click(page, "forward-name"));
    ASSERT_TRUE(waitUntil([&] { return lastBody("/biz/me/prefs") == Json{{"hideForwardName", true}}; }));
    ASSERT_TRUE(click(page, "invite-approval"));
    ASSERT_TRUE(waitUntil([&] { return im.store()->getBool("groupInviteApproval", false); }));
    EXPECT_EQ(lastBody("/biz/me/prefs"), (Json{{"groupInviteApproval", true}}));

    // The count is taken after both writes have been seen, so any later growth must come from
    // clicking the option that is already chosen.
    const int writes = requestsTo("/biz/me/prefs");
    ASSERT_TRUE(click(page, "voice-friends"));
    pump();
    EXPECT_EQ(requestsTo("/biz/me/prefs"), writes) << "the chosen option sends nothing";
    EXPECT_TRUE(checked(page, "voice-friends"));

    // From here on each preference write is refused, for the option group as well as for the
    // switch below it.
    backend.server.replyJson("PUT", "/biz/me/prefs", {{"error", "no"}}, 400);
    ASSERT_TRUE(click(page, "voice-none"));
    EXPECT_TRUE(checked(page, "voice-none")) << "shown at once";
    ASSERT_TRUE(waitUntil([&] { return checked(page, "voice-friends"); })) << "reverted";
    // The body shows that the choice was really sent and then undone, not ignored.
    EXPECT_EQ(lastBody("/biz/me/prefs"), (Json{{"voiceFrom", "none"}}));
    EXPECT_FALSE(toast().isEmpty());
    ASSERT_TRUE(click(page, "friends-only"));
    ASSERT_TRUE(waitUntil([&] { return !checked(page, "friends-only"); }));
    EXPECT_FALSE(im.store()->getBool("friendsOnlyDM", true)) << "a refused write keeps the local copy";
}

TEST_F(SettingsPages, PrivacyPageSquareRowsAndPersonalisation) {
    signedIn();
    backend.server.replyJson("GET", "/biz/me/prefs", Json::object());
    backend.server.replyJson("GET", "/biz/moments/feed/settings", {{"personalized", true}});
    backend.server.replyJson("PUT", "/biz/moments/feed/settings", {{"personalized", true}});
    // The hook must be set before the page is built: the rows are checked right after opening,
    // with no wait for the load.
    ui::settings::settingsHooks().squareEnabled = [] { return std::optional<bool>(false); };
    auto* hidden = openPage(new ui::settings::PrivacyPage);
    EXPECT_EQ(find(hidden, "square-blocks"), nullptr);
    EXPECT_EQ(find(hidden, "personalized"), nullptr);
    settle();
    // With the hook cleared, a newly opened page has the personalisation row again. The first page
    // cannot serve for this, since it was built without it.
    ui::settings::settingsHooks().squareEnabled = {};
    auto* page = openPage(new ui::settings::PrivacyPage);
    settle();
    ASSERT_TRUE(checked(page, "personalized"));
    // Turning it off asks first; cancelling sends nothing.
    ASSERT_TRUE(click(page, "personalized"));
    ASSERT_TRUE(waitUntil([&] { return nav->overlay()->hasModal(); }));
    EXPECT_TRUE(checked(page, "personalized")) << "nothing changes before the answer";
    // The dialog's buttons are found by their translated text, and hidden ones are skipped so that
    // only a button the user could press is clicked.
    for (auto* b : nav->overlay()->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == tr("common.cancel")) QTest::mouseClick(b, Qt::LeftButton);
    pump();
    EXPECT_TRUE(checked(page, "personalized"));
    // Besides showing that cancelling sent nothing, this zero is what feedOffThenOn relies on when
    // it waits for one PUT.
    EXPECT_EQ(putCount("/biz/moments/feed/settings"), 0);
    // Turning it on asks nothing and sends at once.
    feedOffThenOn(page);
}

TEST_F(SettingsPages, NudgePageReadsModesAndSendsTrimmedText) {
    signedIn();
    // "sometimes" is no known mode and must read as "friends". The empty text leaves the field
    // blank, so the default text appears as its placeholder.
    backend.server.replyJson("GET", "/biz/me/nudge", {{"mode", "sometimes"}, {"text", ""}, {"defaultText", "poked you"}});
    backend.server.replyJson("PUT", "/biz/me/nudge", {{"ok", true}});
    auto* page = openPage(new ui::settings::NudgeSettingsPage);
    auto* done = need<QPushButton>(page, "nudge-done");
    // The button becomes enabled once the load has arrived, so mode and placeholder are read only
    // after this point.
    ASSERT_TRUE(waitUntil([&] { return done->isEnabled(); }));
    EXPECT_EQ(page->mode(), "friends");
    EXPECT_TRUE(checked(page, "nudge-mode-friends"));
    auto* text = need<QPlainTextEdit>(page, "nudge-text");
    EXPECT_EQ(text->placeholderText(), "poked you");
    ASSERT_TRUE(click(page, "nudge-mode-off"));
    EXPECT_FALSE(text->isVisible()) << "off hides the field";
    ASSERT_TRUE(click(page, "nudge-mode-all"));
    text->setPlainText("  hey there  ");
    ASSERT_TRUE(click(page, "nudge-done"));
    // Two requests are one load and one write. The mode clicks before it sent nothing of their
    // own; mode and trimmed text go out together when the button is pressed.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/me/nudge") == 2; }));
    EXPECT_EQ(lastBody("/biz/me/nudge"), (Json{{"mode", "all"}, {"text", "hey there"}}));
}

TEST_F(SettingsPages, MenuReorderFollowsTheFlatList) {
    const MenuLayout def;
    // With 6 main ids this is 8, the row of the first more id: row 0 is the main header, rows 1 to
    // 6 are main ids and row 7 is the more header.
    const int more0 = int(def.main().size()) + 2;  // "#main", 6 ids, "#more"
    struct Case {
        const char* what;
        MenuLayout from;
        // newIndex counts in the list before the moved row is taken out, and the row lands in
        // front of what stands there. Moving row 1 ("reply") to 3 puts it before "forward", giving
        // copy, reply, forward. Moving it to 9 puts it right after "mention", the first more id.
        int oldIndex, newIndex;
        // No value means the move is refused. That differs from a move that changes nothing, such
        // as dragging a header, which returns the same layout.
        std::optional<MenuLayout> expected;
    };
    // Four of the six main places are used, so there is room to move in. The flat rows shift: the
    // more header is row 5, "revoke" is 6 and "delete" is 7.
    const MenuLayout four({"reply", "copy", "forward", "edit"},
                          {"revoke", "delete", "mention", "translate", "favorite", "addNote", "pin", "readers",
                           "select", "nudge", "report"});
    const std::vector<Case> cases = {
        {"a header changes nothing", def, 0, 5, def},
        {"the more header changes nothing", def, 7, 2, def},
        {"a more id into a full main is refused", def, more0, 2, std::nullopt},
        {"a main id within main", def, 1, 3,
         MenuLayout({"copy", "reply", "forward", "edit", "revoke", "delete"}, def.more())},
        {"a main id into more", def, 1, more0 + 1,
         MenuLayout({"copy", "forward", "edit", "revoke", "delete"},
                    QStringList{"mention", "reply"} + def.more().mid(1))},
        {"above the main header lands first in main", four, 4, 0,
         MenuLayout({"edit", "reply", "copy", "forward"}, four.more())},
        {"a more id into main with room", four, 7, 1,
         MenuLayout({"delete", "reply", "copy", "forward", "edit"}, four.more().mid(0, 1) + four.more().mid(2))},
    };
    for (const Case& c : cases) {
        const auto got = ui::settings::reorderMenu(c.from, c.oldIndex, c.newIndex);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        // Reading an empty optional is undefined, so the lists are compared only when both sides
        // have a value; a mismatch was already reported above.
        if (got && c.expected) {
            EXPECT_EQ(got->main(), c.expected->main()) << c.what;
            EXPECT_EQ(got->more(), c.expected->more()) << c.what;
        }
    }
}

TEST_F(SettingsPages, MenuPageRefusesAFullMainAndResets) {
    signedIn();
    backend.server.replyJson("GET", "/biz/me/prefs", Json::object());
    backend.server.replyJson("PUT", "/biz/me/prefs", {{"ok", true}});
    auto* page = openPage(new ui::settings::MessageMenuSettingsPage);
    settle();
    EXPECT_FALSE(row(page, "mm-reset")->isEnabled()) << "the default layout";
    auto* list = page->list();
    const int firstMore = int(list->rows().indexOf("mention"));
    using B = ui::settings::MenuOrderList::RowButton;
    // Button rows count the headers as well, so row 1 is the first main id and row 0 has no id at
    // all.
    EXPECT_FALSE(list->buttonEnabled(1, B::up)) << "the first main id";
    EXPECT_FALSE(list->buttonEnabled(int(list->rows().size()) - 1, B::down)) << "the last more id";
    // The signal is emitted directly, which passes by the disabled state of the buttons. The
    // page's own handler must therefore refuse a move into a full main and an up from the first
    // more id.
    emit list->buttonPressed("mention", B::move);
    pump();
    EXPECT_EQ(toast(), tr("msgMenu.full", {{"n", "6"}}));
    EXPECT_TRUE(menu_prefs::messageMenuLayout().get().isDefault());
    emit list->buttonPressed("mention", B::up);
    pump();
    EXPECT_TRUE(menu_prefs::messageMenuLayout().get().isDefault()) << "the first more id cannot go up";
    emit list->buttonPressed("delete", B::down);
    // "delete" is the last main id, so one step down makes it the first more id. value(0) gives an
    // empty string on an empty list, so polling cannot read out of range.
    ASSERT_TRUE(waitUntil([&] { return menu_prefs::messageMenuLayout().get().more().value(0) == "delete"; }));
    EXPECT_EQ(page->preview()->lineKeys(),
              (QStringList{"pv-reply", "pv-copy", "pv-forward", "pv-edit", "pv-revoke", "pv-more"}));
    EXPECT_TRUE(row(page, "mm-reset")->isEnabled());
    // indexOf gives -1 for a missing id and 0 is the header, so this shows that "mention" is
    // really in the list.
    EXPECT_GT(firstMore, 0);
    ASSERT_TRUE(click(page, "mm-reset"));
    ASSERT_TRUE(waitUntil([&] { return menu_prefs::messageMenuLayout().get().isDefault(); }));
    // Everything into more: the preview keeps only the more line.
    MenuLayout empty({}, MenuLayout().main() + MenuLayout().more());
    // The layout is set from outside the page, and the preview must follow it at once, with no
    // click or load between.
    menu_prefs::messageMenuLayout().set(empty);
    EXPECT_EQ(page->preview()->lineKeys(), QStringList{"pv-more"});
}

TEST_F(SettingsPages, ShortcutPageRefusesTakenKeysAndRecordsOnlyNamedKeys) {
    signedIn();
    // The bindings are shared by the whole process, so they are reset before the test and again at
    // its end.
    DesktopKeys::resetForTests();
    auto* page = openPage(new ui::settings::ShortcutSettingsPage);
    // The combination already belongs to the previous-chat action, so the toast names that owner
    // and the next action keeps its old key.
    page->applyBinding(int(shortcuts::ShortcutAction::next), "Alt+ArrowUp");
    EXPECT_EQ(toast(), tr("app.me.shortcutSettingsPage.usedFor",
                          {{"combo", shortcuts::comboLabel("Alt+ArrowUp")},
                           {"name", tr("shortcuts.action.prev")}}));
    EXPECT_EQ(DesktopKeys::bindings().get().at(shortcuts::ShortcutAction::next), "Alt+ArrowDown");
    page->applyBinding(int(shortcuts::ShortcutAction::search), "Mod+3");
    EXPECT_TRUE(toast().contains(tr("app.me.shortcutSettingsPage.nthChat")));
    page->applyBinding(int(shortcuts::ShortcutAction::close), "A");
    EXPECT_EQ(DesktopKeys::bindings().get().at(shortcuts::ShortcutAction::close), "A") << "a plain key is fine";
    EXPECT_EQ(need<SettingRow>(page, "shortcut-close")->look().endText, "A") << "the list follows the bindings";
    // The same plain "A" that an in-app shortcut accepts is refused as a hot key, because it has
    // no modifier.
    await(page->applyHotKey("A"));
    EXPECT_EQ(toast(), tr("app.me.shortcutSettingsPage.needModWin"));

    ui::settings::ShortcutRecorder recorder("x");
    // A modifier on its own is an unfinished combination: the label shows the ellipsis and Save
    // stays disabled until a named key is recorded.
    recorder.record(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(recorder.combo().has_value());
    EXPECT_EQ(need<QLabel>(&recorder, "recordedCombo")->text(), "…");
    EXPECT_FALSE(need<QPushButton>(&recorder, "recorder-save")->isEnabled());
    recorder.record(Qt::Key_F13, {});
    EXPECT_FALSE(recorder.combo().has_value()) << "F13 has no name";
    recorder.record(Qt::Key_Escape, {});
    EXPECT_EQ(recorder.combo(), std::optional<QString>("Escape")) << "Escape is recorded, not acted on";
    EXPECT_TRUE(need<QPushButton>(&recorder, "recorder-save")->isEnabled());
    DesktopKeys::resetForTests();
}

TEST_F(SettingsPages, ChatPageMascotDefaultsAndStoresTheChoice) {
    signedIn();
    // A stored name that is not on offer must not be shown; currentMascot falls back to "tuanzi".
    Preferences::I().setString("stickerMascot", "dragon");
    EXPECT_EQ(ui::settings::ChatSettingsPage::currentMascot(), "tuanzi");
    auto* page = openPage(new ui::settings::ChatSettingsPage);
    // The pick is launched, not awaited: it finishes only after a mascot is chosen, and the click
    // that chooses one comes further down.
    ui::launch(page, page->pickMascot());
    ASSERT_TRUE(waitUntil([&] { return find(nav->overlay(), "sticker-mascot-mao") != nullptr; }));
    ASSERT_TRUE(click(nav->overlay(), "sticker-mascot-mao"));
    ASSERT_TRUE(waitUntil([] { return Preferences::I().getString("stickerMascot") == "mao"; }));
    Preferences::I().remove("stickerMascot");
}

TEST_F(SettingsPages, LanguagePageSwitchesOnlyToAnotherLanguage) {
    signedIn();
    QWidget* first = new QWidget;
    // Pushed by hand instead of through openPage, because the test needs this pointer later to see
    // that it is the page left on top.
    nav->push(first);
    // Preferences start empty in every test: choose English first.
    await(i18n::setLang("en"));
    auto* page = open(new ui::settings::LangTranslatePage);
    // Read after the switch to English, so the difference below counts only what pick does.
    const int before = i18n::langChanged().get();
    ASSERT_EQ(i18n::langChoice(), "en");
    await(page->pick("en"));
    EXPECT_EQ(i18n::langChanged().get(), before) << "the chosen language again changes nothing";
    EXPECT_EQ(nav->top(), page);
    EXPECT_TRUE(checked(page, "app-lang-en"));
    // Only languages with texts of their own are offered (no Korean pack here).
    EXPECT_NE(find(page, "app-lang-zh-CN"), nullptr);
    EXPECT_EQ(find(page, "app-lang-ko"), nullptr);
    // Another one: the pages above the first close, then every screen is rebuilt in it.
    await(page->pick("zh-CN"));
    EXPECT_EQ(nav->top(), first);
    EXPECT_EQ(i18n::langChanged().get(), before + 1);
    EXPECT_EQ(Preferences::I().getString("lang"), "zh-CN");
    auto* again = open(new ui::settings::NotifySettingsPage);
    EXPECT_EQ(again->title(), i18n::t("me.notify"));
    // Guards the check above, which would also pass if both sides were still English.
    EXPECT_NE(again->title(), "Notifications");
    await(i18n::setLang("en"));
}

// The translate-into list names each language so this machine's fonts draw
// it: the language's own name where a font has its script, else its English
// name (Thai without a Thai font reads "Thai", not boxes).
TEST_F(SettingsPages, TheTranslateIntoListNamesEachLanguageInAScriptItsFontsDraw) {
    signedIn();
    auto* section = open(new ui::settings::TranslateSettings);
    // The expected Thai title depends on the machine, so the test asks the font database instead
    // of fixing one answer.
    const bool thaiFont = !QFontDatabase::families(QFontDatabase::Thai).isEmpty();
    const struct {
        const char* key;
        QString title;
    } rows[] = {
        {"lang-th", thaiFont ? QStringLiteral("ไทย") : QStringLiteral("Thai")},
        {"lang-en", QStringLiteral("English")},
        {"lang-vi", QStringLiteral("Tiếng Việt")},
    };
    for (const auto& r : rows) EXPECT_EQ(row(section, r.key)->text(), r.title) << r.key;
    // Whatever the fonts: no title holds a character that no installed font draws.
    const QStringList families = QFontDatabase::families();
    for (SettingRow* r : section->findChildren<SettingRow*>()) {
        if (!r->objectName().startsWith("lang-")) continue;
        // Goes by whole code points; walking the QString itself would split characters above
        // U+FFFF into two halves that no font can draw.
        for (const char32_t cp : r->text().toUcs4()) {
            // One installed family that has the character is enough, since text drawing falls back
            // to other fonts.
            const bool drawn = std::any_of(families.begin(), families.end(),
                                           [cp](const QString& f) { return QFontMetrics(QFont(f)).inFontUcs4(cp); });
            EXPECT_TRUE(drawn) << r->objectName().toStdString() << " U+" << std::hex << uint32_t(cp);
        }
    }
}

}  // namespace
}  // namespace fenk::test

// The Me tab's rows by state, its notices and sign-out choice, and my
// profile's user-name rules against canned back-end replies.
#include "me_fixture.h"

#include <QLineEdit>

#include "im/session/im.h"
#include "desktop/updater.h"
#include "ui/me/about_page.h"
#include "ui/me/me_tab.h"
#include "ui/me/my_profile_page.h"
#include "ui/settings/settings_rows.h"

namespace fenk::test {
namespace {

using ui::me::MeEntry;
using ui::me::MeTab;
using SettingsRowView = ui::settings::MeRow;

// Checks the Me tab, the profile page and the about page, together with the free functions that
// make their texts. The text rules are tested without widgets; the other tests sign in, open the
// tab or a page and wait for the state they expect, since replies and toasts arrive through the
// event loop. The tab lives in tabHolder, the pages on the shared navigator. A request made before
// im.ready is true waits for it, so tests that begin without it set it at some point, which lets
// that request end before tear-down.
class MeTabTest : public MeTest {
protected:
    MeTab* openTab(Im& im) {
        auto* tab = new MeTab(im);
        tabHolder.reset(tab);
        showSized(tab, 420, 1200);
        processEvents();
        return tab;
    }
    SettingsRowView* row(MeTab* tab, MeEntry entry) { return need<SettingsRowView>(tab, ui::me::meEntryKey(entry)); }
    // Counts by path whatever the method was, over all requests so far. Tests therefore note a
    // count first and compare the growth.
    int requestsTo(const QString& path) {
        int n = 0;
        for (const auto& r : backend.server.requests()) n += r.path() == path ? 1 : 0;
        return n;
    }
    void answerPrompt(const QString& text) {
        // The prompt opens some time after the click that asks for it, so its field is awaited
        // before it is filled.
        ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(nav.get(), "promptField") != nullptr; }));
        find<QLineEdit>(nav.get(), "promptField")->setText(text);
        click(nav.get(), "promptOk");
        processEvents();
    }
    std::unique_ptr<QWidget> tabHolder;
};

TEST_F(MeTabTest, TextsOfTheRowsByState) {
    // With one saved account or none there is nothing to switch to, so the row offers to add one;
    // with 3 it names the count.
    EXPECT_EQ(ui::me::meSwitchAccountSub(1), i18n::t("me.switchAccountAdd"));
    EXPECT_EQ(ui::me::meSwitchAccountSub(0), i18n::t("me.switchAccountAdd"));
    EXPECT_EQ(ui::me::meSwitchAccountSub(3), i18n::t("me.switchAccountSub", {{"n", 3}}));
    // 99 is the last number shown as it is: 100 and 1234 both become "99+", and 0 gives an empty
    // text.
    const std::pair<int, QString> badges[] = {{0, ""}, {7, "7"}, {99, "99"}, {100, "99+"}, {1234, "99+"}};
    for (const auto& [n, text] : badges) EXPECT_EQ(ui::me::meInviteBadge(n), text) << n;
}

TEST_F(MeTabTest, SignOutSwitchesToTheFirstOtherAccountWithAToken) {
    // bob follows ann in the list but has no token, so the choice passes over him to cat; dan, who
    // has one too, shows that the first match wins.
    Session blanked = account("bob");
    blanked.imToken.clear();
    const QList<Session> saved = {account("ann"), blanked, account("cat"), account("dan")};
    const auto next = ui::me::meNextAccount(saved, "ann");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->userID, "cat");
    // Leaves ann herself and bob without a token, so there is no account to go to.
    EXPECT_FALSE(ui::me::meNextAccount({account("ann"), blanked}, "ann").has_value());
}

TEST_F(MeTabTest, RowsFollowInvitesVersionAndUid) {
    backend.server.replyJson("GET", "/biz/uids", {{"uids", {{"ann", 10086}}}, {"pretty", Json::object()}});
    backend.server.replyJson("GET", "/biz/me/group-invites", {{"invites", Json::array()}});
    Im& im = signedIn();
    MeTab* tab = openTab(im);
    EXPECT_EQ(row(tab, MeEntry::switchAccount)->sub(), i18n::t("me.switchAccountAdd"));
    EXPECT_EQ(row(tab, MeEntry::about)->value(), tab->versionText());
    for (const auto& [n, text] : std::vector<std::pair<int, QString>>{{0, ""}, {7, "7"}, {100, "99+"}}) {
        im.groupInvites.set(n);
        processEvents();
        // With nothing to show the row may have no badge at all, which is read here as the empty
        // text expected for 0.
        QWidget* badge = row(tab, MeEntry::privacy)->badge();
        EXPECT_EQ(badge ? badge->accessibleName() : QString(), text) << n;
    }
    // The UID line shows once the back end answered for the user.
    EXPECT_EQ(find(tab, "me-uid"), nullptr);
    im.ready.set(true);
    ASSERT_TRUE(waitUntil([&] { return find(tab, "me-uid") != nullptr; }));
    EXPECT_EQ(tab->uid(), 10086);
    // Every Me-tab row opens something: the keys are all there.
    for (int e = 0; e <= int(MeEntry::logout); ++e)
        EXPECT_NE(find(tab, ui::me::meEntryKey(MeEntry(e))), nullptr) << e;
}

TEST_F(MeTabTest, OnlyTheNoticeAccountRefreshesInvites) {
    backend.server.replyJson("GET", "/biz/me/group-invites", {{"invites", Json::array()}});
    Im& im = signedIn();
    openTab(im);
    // The tab asks for the invites by itself when it opens. That request is let through before
    // counting, so later growth comes from the messages alone.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/me/group-invites") >= 1; }));
    pump();
    const int before = requestsTo("/biz/me/group-invites");
    // Both messages carry the same text and differ only in the sender, so it must be the sender
    // that decides.
    auto message = [](const char* from) {
        return imsdk::ImMessage(Json{{"sendID", from}, {"contentType", 101},
                                     {"textElem", {{"content", "You have a new invitation: /group-invites"}}}});
    };
    emit im.newMessages(message("mallory"));
    // There is nothing to wait for when no request is expected; pump() gives a wrongly started one
    // the chance to arrive before the counts are compared.
    pump();
    EXPECT_EQ(requestsTo("/biz/me/group-invites"), before);
    emit im.newMessages(message("fenknotice"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/me/group-invites") == before + 1; }));
    im.ready.set(true);  // lets the UID request waiting for the login end
    pump();
}

TEST_F(MeTabTest, UsernameRulesOfTheProfilePage) {
    EXPECT_EQ(ui::me::withoutOneAt("@@neo"), "@neo");
    EXPECT_EQ(ui::me::withoutOneAt("@neo"), "neo");
    EXPECT_EQ(ui::me::withoutOneAt("neo"), "neo");
    // Chosen for its single digits: month, day and hour appear without a leading zero, while the
    // minute keeps its own, as in "9:05".
    const QDateTime next(QDate(2027, 3, 3), QTime(9, 5));
    EXPECT_EQ(ui::me::usernameLimitedText(next, "x"),
              i18n::t("app.settingsTab.usernameLimited",
                      {{"every", "x"}, {"month", "3"}, {"day", "3"}, {"time", "9:05"}}));
    struct Case {
        int days;
        QString hint;
    };
    const Case cases[] = {
        {0, i18n::t("app.settingsTab.usernameHint")},
        {1, i18n::t("app.settingsTab.usernameHintEvery", {{"every", i18n::t("myProfile.everyDay")}})},
        {30, i18n::t("app.settingsTab.usernameHintEvery", {{"every", i18n::t("myProfile.everyNDays", {{"n", 30}})}})},
    };
    for (const Case& c : cases) {
        // usernameEvery() comes from the configuration, so each case sets that first: 0 gives the
        // hint without an interval, 1 the wording for a day, 30 the one with the number in it.
        setConfig({{"usernameDays", c.days}});
        EXPECT_EQ(ui::me::usernameHint(api::AppConfig::I().c().usernameEvery()), c.hint) << c.days;
    }
}

TEST_F(MeTabTest, ProfileSendsTheUserNameAndShowsRefusals) {
    backend.server.replyJson("GET", "/biz/me/username", {{"username", "ann"}});
    Im& im = signedIn();
    im.ready.set(true);
    auto* page = open(new ui::me::MyProfilePage(im));
    ASSERT_TRUE(waitUntil([&] { return page->username() == "ann"; }));
    EXPECT_EQ(need<SettingsRowView>(page, "profile-username")->sub(), "@ann");

    // The server's refusal is shown as it stands; the shown name stays.
    backend.server.replyJson("PUT", "/biz/me/username", {{"error", "This user name is taken"}}, 409);
    ASSERT_TRUE(click(page, "profile-username"));
    // One "@" is taken off before sending and the other stays, so "@@bob" has to reach the server
    // as "@bob".
    answerPrompt("@@bob");
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(Json::parse(backend.server.last().body.toStdString())["username"], "@bob");
    EXPECT_TRUE(toast().contains("taken")) << toast().toStdString();
    EXPECT_EQ(page->username(), "ann");

    // An empty name removes it; the next change then waits a day.
    setConfig({{"usernameDays", 1}});
    backend.server.replyJson("PUT", "/biz/me/username", {{"username", ""}});
    ASSERT_TRUE(click(page, "profile-username"));
    answerPrompt("");
    ASSERT_TRUE(waitUntil([&] { return page->username().isEmpty(); }));
    EXPECT_EQ(Json::parse(backend.server.last().body.toStdString())["username"], "");
    // An empty name cannot be named in the message, so the text for a deleted one stands in its
    // place.
    EXPECT_EQ(toast(), i18n::t("app.settingsTab.usernameSet", {{"name", i18n::t("app.settingsTab.usernameDeleted")}}));
    EXPECT_EQ(need<SettingsRowView>(page, "profile-username")->sub(), i18n::t("app.settingsTab.usernameUnset"));
    ASSERT_TRUE(page->nextChange().has_value());
    // Noted before the click, because the page has to refuse by itself during the wait: no prompt
    // opens and the count stays the same.
    const qsizetype sent = backend.server.requestCount();
    processEvents();  // the rebuilt rows show from the event loop
    ASSERT_TRUE(click(page, "profile-username"));
    processEvents();
    EXPECT_FALSE(shown(nav.get(), "promptField"));
    // The full message holds a time that depends on the moment of the change, so only the first 8
    // characters of the template are compared.
    EXPECT_TRUE(toast().startsWith(i18n::t("app.settingsTab.usernameLimited").left(8)));
    EXPECT_EQ(backend.server.requestCount(), sent);
}

TEST_F(MeTabTest, ProfileChangesWaitForTheConnection) {
    Im& im = signedIn();
    im.ready.set(false);
    auto* page = open(new ui::me::MyProfilePage(im));
    // The connection is checked before the prompt opens, so nobody types a new name that could not
    // be sent.
    ASSERT_TRUE(click(page, "profile-name"));
    EXPECT_EQ(toast(), i18n::t("app.settingsTab.connecting"));
    EXPECT_FALSE(shown(nav.get(), "promptField"));
    im.ready.set(true);  // lets the user-name request waiting for the login end
    pump();
}

TEST_F(MeTabTest, AboutUpdateCheckSaysLatestOrTheErrorAndNothingOnceClosed) {
    signedIn();
    struct Case {
        const char* what;
        bool fails;
        QString toast;
    };
    const Case cases[] = {
        {"current", false, i18n::t("settings.alreadyLatest")},
        {"unreachable", true, i18n::t("settings.checkUpdateFailed", {{"err", "no update source answered"}})},
    };
    for (const Case& c : cases) {
        // Stands in for the real update check and either throws or finds nothing. The captured
        // flag is read before the coroutine could suspend, since captures live in the lambda
        // object and not in the coroutine's frame.
        ui::me::AboutPage::setCheckForTests([fails = c.fails]() -> QCoro::Task<std::optional<AvailableUpdate>> {
            if (fails) throw std::runtime_error("no update source answered");
            co_return std::nullopt;
        });
        // Leaves the navigator an entry to go back to, so popToFirst() below takes the about page
        // away.
        nav->push(new QWidget);
        auto* about = open(new ui::me::AboutPage("1.0.0"));
        ASSERT_TRUE(click(about, "about-check-update"));
        ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); })) << c.what;
        EXPECT_EQ(toast(), c.toast) << c.what;
        nav->popToFirst();
        flushDeletes();
    }
    // A check still running when the page closes ends without a word.
    clock.clock.advance(10'000);  // the earlier toasts go
    processEvents();
    ui::me::AboutPage::setCheckForTests([]() -> QCoro::Task<std::optional<AvailableUpdate>> {
        // Keeps the check running until the fake clock has moved by 1000, which leaves time to
        // close the page in between.
        co_await Clock::I().delay(1000);
        co_return std::nullopt;
    });
    nav->push(new QWidget);
    auto* about = open(new ui::me::AboutPage("1.0.0"));
    ASSERT_TRUE(click(about, "about-check-update"));
    nav->popToFirst();
    flushDeletes();
    // Moved only after the page is deleted, so the check ends with no page left to report to and
    // must not raise a toast.
    clock.clock.advance(1000);
    pump();
    EXPECT_EQ(toast(), QString());
    // The replacement is set on the class and not on a page, so it would otherwise stay for later
    // tests.
    ui::me::AboutPage::setCheckForTests({});
}

}  // namespace
}  // namespace fenk::test

// Pictures of the Me tab and the pages it opens in both appearances, for a
// look by eye (FENK_SHOTS_DIR, else the test profile's "shots" folder).
#include "me_fixture.h"

#include <QHBoxLayout>

#include "im/session/im.h"
#include "ui/favorites/favorites_page.h"
#include "ui/kit/modal.h"
#include "ui/me/about_page.h"
#include "ui/me/me_tab.h"
#include "ui/me/my_profile_page.h"
#include "ui/me/my_qr_page.h"
#include "ui/me/saved_page.h"
#include "ui/settings/settings_sheet.h"

namespace fenk::test {
namespace {

using ui::Brightness;

// Renders the Me tab and the pages reached from it to PNG files, once in the light and once in the
// dark appearance. SetUp switches the theme and cans the replies the pages load from, with
// favourites built by this helper; the single test then opens one page after another, waits for
// its data and calls shot(). No pixels are compared, only the success of grabPng() is checked. The
// tab is shown on its own, the pages on the shared navigator.
Json meShotFavorite(const char* id, const char* kind, const char* summary, const char* from) {
    return {{"id", id}, {"kind", kind}, {"summary", summary}, {"createdAt", "2026-03-03T09:05:00"},
            {"payload", {{"from", from}, {"message", Json::object()}}}};
}

class MeTabShots : public MeTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        MeTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Moves the fake clock past the theme's animation, so that no picture catches the colours
        // half-way between two appearances.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        backend.server.replyJson("GET", "/biz/uids", {{"uids", {{"ann", 10086}}}, {"pretty", Json::object()}});
        backend.server.replyJson("GET", "/biz/me/group-invites", {{"invites", Json::array()}});
        backend.server.replyJson("GET", "/biz/me/username", {{"username", "ann_lee"}});
        backend.server.replyJson(
            "GET", "/biz/favorites",
            {{"items",
              {meShotFavorite("f1", "text", "Remember to bring the tickets and the blue umbrella for Saturday's trip to the lake", "Bob"),
               meShotFavorite("f2", "link", "https://zolva.app/blog/release-notes", "Carol"),
               meShotFavorite("f3", "image", "[Picture]", ""), meShotFavorite("f4", "file", "report-q3.pdf", "Dan"),
               meShotFavorite("f5", "location", "Trailhead, Ridge Road 14", "Bob"),
               meShotFavorite("f6", "voice", "[Voice] 0:12", "Eve")}}});
    }
    void TearDown() override {
        // The tab was built on the session, so it goes before the base class takes that down.
        holder.reset();
        flushDeletes();
        // The theme is shared beyond this fixture, so the tests that follow get the light one
        // back.
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        MeTest::TearDown();
    }
    void shot(QWidget* what, const QString& name) {
        // Lets timed transitions of up to 400 ms end and pending events run before the picture is
        // taken.
        clock.clock.advance(400);
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(what, shotsDir() + "/me_tab_" + name + "_" + suffix + ".png"));
    }
    template <typename P>
    P* page(P* p) {
        // Takes away the page shown before and really deletes it, so find() cannot hit a leftover.
        // A pointer from an earlier page() call is therefore no longer valid.
        nav->popToFirst();
        flushDeletes();
        nav->push(p);
        showSized(nav.get(), 460, 820);
        return p;
    }
    std::unique_ptr<QWidget> holder;
};

TEST_P(MeTabShots, TabAndPages) {
    Im& im = signedIn();
    im.selfInfo.set(imsdk::ImUser(Json{{"userID", "ann"}, {"nickname", "Ann Lee"}}));
    im.groupInvites.set(3);
    im.ready.set(true);
    // An empty first entry, which popToFirst() leaves in place under each page that follows.
    nav->push(new QWidget);

    auto* tab = new ui::me::MeTab(im);
    holder.reset(tab);
    tab->setProperty("surface", "grouped");
    showSized(tab, 420, 1060);
    // uid() stays 0 until the canned 10086 has arrived; a picture taken earlier would lack it.
    waitUntil([&] { return tab->uid() != 0; });
    pump();
    shot(tab, "tab");

    auto* profile = page(new ui::me::MyProfilePage(im));
    waitUntil([&] { return profile->username() == "ann_lee"; });
    pump();
    shot(nav.get(), "profile");

    auto* qr = page(new ui::me::MyQrPage(im));
    waitUntil([&] { return qr->loaded(); });
    shot(nav.get(), "qr");

    page(new ui::me::AboutPage("1.4.2"));
    shot(nav.get(), "about");

    auto* saved = page(new ui::me::SavedPage(im, 0));
    waitUntil([&] { return !saved->findChild<ui::favorites::FavoritesPage*>()->loading(); });
    shot(nav.get(), "saved");

    auto* pick = page(new ui::favorites::FavoritesPage(im, true, false));
    waitUntil([&] { return !pick->loading(); });
    shot(nav.get(), "favorites_pick");
    pick->tapRow(0);  // pick mode closes at once
    processEvents();

    auto* browse = page(new ui::favorites::FavoritesPage(im, false, false));
    waitUntil([&] { return !browse->loading(); });
    // Outside pick mode the same tap opens a sheet of choices, and that sheet is what the next
    // picture is about.
    browse->tapRow(0);
    waitUntil([&] { return find(nav.get(), "choiceSheet") != nullptr; });
    shot(nav.get(), "favorites_sheet");
    // Closed, so the waiting flow ends with the test.
    for (auto* modal : nav->findChildren<ui::ModalRoute*>()) modal->dismiss();
    processEvents();
}

// The returned word ends the test's name, as in "Appearances/MeTabShots.TabAndPages/dark", so one
// appearance can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Appearances, MeTabShots, ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) { return info.param == Brightness::Dark ? "dark" : "light"; });

}  // namespace
}  // namespace fenk::test

// The favorites page against canned back-end replies: the server's order,
// the search pause and the kind chips, deleting without a reload, pick mode,
// and what the list shows for each record.
#include "me_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "im/session/im.h"
#include "ui/favorites/favorites_list.h"
#include "ui/favorites/favorites_page.h"

namespace fenk::test {
namespace {

using ui::favorites::FavoritesPage;

// Builds one record as the server lists it. Without a time the createdAt key is left out
// altogether, not sent as null.
Json favoriteJson(const char* id, const char* kind, const char* summary, const char* from,
                  const char* createdAt = nullptr) {
    Json f = {{"id", id}, {"kind", kind}, {"summary", summary},
              {"payload", {{"from", from}, {"message", Json::object()}}}};
    if (createdAt) f["createdAt"] = createdAt;
    return f;
}

// Starts each test with three canned favorites whose ids run downwards, f3 to f1, so a page that
// sorted by id would be noticed. A test that needs another answer registers its own for the same
// route.
class FavoritesTest : public MeTest {
protected:
    struct HttpRequestView {
        QString q, kind;
    };
    void SetUp() override {
        MeTest::SetUp();
        backend.server.replyJson("GET", "/biz/favorites",
                                 {{"items", {favoriteJson("f3", "text", "Newest", "Bob", "2026-03-03T09:05:00"),
                                             favoriteJson("f2", "link", "Middle", ""),
                                             favoriteJson("f1", "image", "", "Carol")}}});
    }
    // The list requests made so far, oldest first. The exact path and method keep deletes out, so
    // the size shows whether the page has loaded again.
    QList<HttpRequestView> lists() {
        QList<HttpRequestView> out;
        for (const auto& r : backend.server.requests())
            if (r.path() == "/biz/favorites" && r.method == "GET")
                out.append({r.queryValue("q"), r.queryValue("kind")});
        return out;
    }
    QStringList ids(FavoritesPage* page) {
        QStringList out;
        for (const auto& f : page->shown()) out << f.id;
        return out;
    }
    // Opens the page above a plain widget and returns once its first load has ended. Tests can
    // then read the rows at once and count that load as request number 1.
    FavoritesPage* openPage(Im& im, bool pick) {
        nav->push(new QWidget);
        auto* page = open(new FavoritesPage(im, pick, false));
        waitUntil([&] { return !page->loading(); });
        return page;
    }
};

TEST_F(FavoritesTest, KeepsTheServersOrderAndReloadsOnChipsAndAfterTheSearchPause) {
    Im& im = signedIn();
    auto* page = openPage(im, false);
    EXPECT_EQ(ids(page), (QStringList{"f3", "f2", "f1"}));
    ASSERT_EQ(lists().size(), 1);

    // Three quick keystrokes: one request, 300 ms after the last, trimmed.
    auto* search = need<QLineEdit>(page, "favorites-search");
    // Every change restarts the pause. After the loop 300 ms have passed since the first text but
    // just 100 since the last, so a timer that was not restarted would already have sent a
    // request.
    for (const char* text : {" a", " ab", " abc "}) {
        search->setText(text);
        clock.clock.advance(100);
        processEvents();
    }
    EXPECT_EQ(lists().size(), 1);
    clock.clock.advance(FavoritesPage::kSearchPauseMs);
    ASSERT_TRUE(waitUntil([&] { return lists().size() == 2 && !page->loading(); }));
    EXPECT_EQ(lists().last().q, "abc");

    // Choosing a chip loads at once; choosing it again loads again.
    ASSERT_TRUE(click(page, "favorites-kind-link"));
    ASSERT_TRUE(click(page, "favorites-kind-link"));
    // Two requests from before plus one for each click make 4, so choosing the same chip again is
    // not skipped.
    ASSERT_TRUE(waitUntil([&] { return lists().size() == 4 && !page->loading(); }));
    EXPECT_EQ(lists().last().kind, "link");
    EXPECT_TRUE(need<QPushButton>(page, "favorites-kind-link")->isChecked());
    EXPECT_FALSE(need<QPushButton>(page, "favorites-kind-all")->isChecked());
}

TEST_F(FavoritesTest, EmptyTextsTellASearchFromNoFavorites) {
    // Takes the place of the three records from SetUp, before the page opens and loads.
    backend.server.replyJson("GET", "/biz/favorites", {{"items", Json::array()}});
    Im& im = signedIn();
    auto* page = openPage(im, false);
    auto* empty = need<QLabel>(page, "favorites-empty");
    EXPECT_EQ(empty->text(), i18n::t("favorites.empty"));
    // Spaces still cause a reload, but they are trimmed to an empty query, so the page keeps the
    // text for having no favorites.
    need<QLineEdit>(page, "favorites-search")->setText("   ");
    clock.clock.advance(FavoritesPage::kSearchPauseMs);
    ASSERT_TRUE(waitUntil([&] { return lists().size() == 2 && !page->loading(); }));
    EXPECT_EQ(lists().last().q, "");
    EXPECT_EQ(empty->text(), i18n::t("favorites.empty"));
    // A kind filter alone counts as a search, so an empty result now reads as not found.
    page->chooseKind("link");
    ASSERT_TRUE(waitUntil([&] { return lists().size() == 3 && !page->loading(); }));
    EXPECT_EQ(empty->text(), i18n::t("favorites.notFound"));
}

TEST_F(FavoritesTest, DeleteRemovesWithoutReloadAndPickReturnsTheFirstTap) {
    // The wildcard accepts any id; the path check further down proves that the right one was sent.
    backend.server.replyJson("DELETE", "/biz/favorites/*", {{"ok", true}});
    Im& im = signedIn();
    auto* page = openPage(im, false);
    // Row 1 is f2, the middle record. The delete then passes through two layers, the action sheet
    // and a confirmation, and each must appear before it can be clicked.
    page->tapRow(1);
    ASSERT_TRUE(waitUntil([&] { return find(nav.get(), "sheet-delete") != nullptr; }));
    ASSERT_TRUE(click(nav.get(), "sheet-delete"));
    ASSERT_TRUE(waitUntil([&] { return find(nav.get(), "confirmOk") != nullptr; }));
    ASSERT_TRUE(click(nav.get(), "confirmOk"));
    ASSERT_TRUE(waitUntil([&] { return ids(page) == QStringList{"f3", "f1"}; }));
    // The delete is the last request and the list count is still 1, so the row was removed on the
    // page itself without asking the server again.
    EXPECT_EQ(backend.server.last().path(), "/biz/favorites/f2");
    EXPECT_EQ(lists().size(), 1);

    std::optional<api::Favorite> picked;
    bool done = false;
    // The closure outlives the call: the coroutine reads its captures when it resumes.
    auto pickBody = [&]() -> QCoro::Task<> {
        QCoro::Task<std::optional<api::Favorite>> task = ui::favorites::pickFavorite(nav->top(), im);
        picked = co_await std::move(task);
        done = true;
    };
    // The body starts running at this call and stops at its co_await until a row is tapped. The
    // task is kept in a variable while the test goes on.
    auto picking = pickBody();
    // The first page is a FavoritesPage too, so the type alone would not prove that the picker has
    // opened.
    ASSERT_TRUE(waitUntil([&] { return nav->top() != page && qobject_cast<FavoritesPage*>(nav->top()); }));
    auto* pick = qobject_cast<FavoritesPage*>(nav->top());
    ASSERT_TRUE(waitUntil([&] { return !pick->loading(); }));
    // In pick mode a tap is the answer itself: row 0 is f3, and no sheet of choices opens.
    pick->tapRow(0);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->id, "f3");
    EXPECT_FALSE(shown(nav.get(), "choiceSheet"));
}

TEST_F(FavoritesTest, SecondLineAndIcons) {
    api::Favorite f;
    // Builds the line up step by step: empty, sender alone, sender and date, date alone. The dot
    // stands between two parts and must not be left over when one is missing. 3 March 09:05 reads
    // 3/3, without leading zeros or the time.
    EXPECT_EQ(ui::favorites::favoriteSecondLine(f), "");
    f.from = "Bob";
    EXPECT_EQ(ui::favorites::favoriteSecondLine(f), "Bob");
    f.createdAt = QDateTime(QDate(2026, 3, 3), QTime(9, 5));
    EXPECT_EQ(ui::favorites::favoriteSecondLine(f), "Bob · 3/3");
    f.from.clear();
    EXPECT_EQ(ui::favorites::favoriteSecondLine(f), "3/3");
    using ui::settings::SettingsIcon;
    EXPECT_EQ(ui::favorites::favoriteKindIcon("voice"), SettingsIcon::microphone);
    EXPECT_EQ(ui::favorites::favoriteKindIcon("sticker"), SettingsIcon::starOutline);
    // The kind alone is not enough: this record has no picture data, so there is no address to
    // load.
    f.kind = "image";
    EXPECT_FALSE(ui::favorites::favoritePictureUrl(f).has_value());
}

}  // namespace
}  // namespace fenk::test

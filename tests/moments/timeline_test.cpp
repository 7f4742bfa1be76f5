// The moments tab as the app builds it: loading on selection, the painted
// tiles' like / comment / delete with rollback, overlapping like taps, the
// footer, and grabs of the tab light and dark.
#include "moments/moments_fixture.h"
#include "ui/home/tab_bodies.h"
#include "ui/moments/comment_bar.h"
#include "ui/moments/moments_font.h"
#include "ui/moments/post_tile.h"
#include "ui/moments/moments_tab.h"
#include "ui/moments/post_actions.h"
#include "ui/moments/post_list.h"
#include "ui/moments/timeline_view.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/comment_input_bar.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

namespace fenk::test {
namespace {

using ui::moments::MomentsTab;
using ui::moments::TileHit;

// Runs the app's own moments tab against the fixture's back end. seedFeed fills the server's feed,
// openTab creates the tab and waits for its first page, and clicks are aimed at boxes taken from
// the painted tile's layout. The helpers that click or read posts go through the tab, so openTab
// has to run first. Tests compare shown(), the client's copy of a post, with stored(), the
// server's, to tell an optimistic change from a confirmed one.
class TimelineTest : public MomentsTest {
protected:
    MomentsTab* openTab() {
        auto* body = ui::createMomentsTab(nullptr, false);
        tab = qobject_cast<MomentsTab*>(body);
        EXPECT_NE(tab, nullptr) << "the home window's moments tab is the timeline";
        host(body);
        // Opening the tab is what sets off the first load, so the wait below would not end without
        // it.
        moments->tabOpen.set(true);
        // This ends on a failed first page as well, which lets the retry test open the tab while
        // the feed is failing.
        EXPECT_TRUE(waitUntil([&] { return tab->list().loaded() && !tab->list().loading(); }));
        return tab;
    }
    // p0 is the newest and each further post is a minute older. Even numbers are alice's and odd
    // ones bob's, which decides whose tile offers deletion.
    void seedFeed(int n) {
        for (int i = 0; i < n; ++i)
            feed << post(QString("p%1").arg(i), i % 2 ? "bob" : "alice",
                         QDateTime(QDate(2026, 12, 15), QTime(10, 0)).addSecs(-60 * i).toUTC().toString(Qt::ISODate),
                         QString("post number %1").arg(i));
    }
    // Clicks a spot of a post's tile (its layout box picked by what).
    void clickTile(const QString& id, const std::function<QRect(const ui::moments::TileLayout&)>& what) {
        auto* view = tab->view();
        const auto layout = view->tileOf(id);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(layout.has_value()) << qPrintable(id);
        const QPoint at = view->pointIn(id, what(*layout));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    void like(const QString& id) {
        // The like box belongs to the pop-up that the "more" box opens, so it takes two clicks.
        // clickTile reads the layout afresh each time and therefore sees the opened pop-up.
        clickTile(id, [](const auto& l) { return l.more; });
        clickTile(id, [](const auto& l) { return l.like; });
    }
    // Returns a copy, so call it again after each step to see the current state; it is empty once
    // the post has left the list.
    std::optional<MomentPost> shown(const QString& id) {
        const int at = tab->list().indexOf(id);
        if (at < 0) return std::nullopt;
        return tab->list().posts()[at];
    }
    // Null until openTab; the grab test relies on that to open the tab only once.
    MomentsTab* tab = nullptr;
};

TEST_F(TimelineTest, FirstSelectionLoadsOnceAndPagesByCursor) {
    signIn();
    seedFeed(25);
    openTab();
    // Of the 25 posts the first page brings p0 to p19, so the next request carries p19 as its
    // cursor and brings the last five.
    EXPECT_EQ(tab->list().posts().size(), 20);
    EXPECT_EQ(hitCount("GET /biz/moments/feed?limit=20"), 1);
    // Another tab and back, with no new friend post: nothing is fetched.
    moments->tabOpen.set(false);
    moments->tabOpen.set(true);
    // Gives an unwanted request time to reach the server before the hits are counted again.
    settle();
    EXPECT_EQ(hitCount("GET /biz/moments/feed?limit=20"), 1);
    // Scrolling near the end asks for the next page with the last id.
    auto* bar = tab->view()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return tab->list().posts().size() == 25; }));
    EXPECT_EQ(hitCount("GET /biz/moments/feed?limit=20&before=p19"), 1);
    EXPECT_FALSE(tab->list().next());
}

// A further page joins without laying the list out again: every row measured
// before it (the top ones long scrolled past too) keeps its height.
TEST_F(TimelineTest, APageJoiningKeepsTheHeightsMeasuredBefore) {
    signIn();
    seedFeed(45);
    openTab();
    settle();  // the names of the first page's people are in
    // A name that arrives later could change a tile's height for a reason of its own, so the test
    // checks below that this tick has not moved.
    const int namesTick = moments->peopleTick.get();
    auto* view = tab->view();
    auto* bar = view->verticalScrollBar();
    const int posts = int(tab->list().posts().size());
    ASSERT_EQ(posts, 20);
    QMap<int, int> measured;  // row -> height
    // Records only rows already measured. It runs before and after the scroll, so the map covers
    // both the top and the bottom of the first page.
    const auto note = [&] {
        for (int row = 0; row < view->count(); ++row)
            if (view->rowMeasured(row)) measured[row] = view->rowRect(row).height();
    };
    note();  // the top rows, measured when shown
    bar->setValue(bar->maximum());  // asks for the next page
    note();
    ASSERT_TRUE(waitUntil([&] { return tab->list().posts().size() == 40 && !tab->list().loading(); }));
    // Header rows, 40 posts and one footer row.
    EXPECT_EQ(view->count(), view->headerRows() + 40 + 1);
    ASSERT_EQ(moments->peopleTick.get(), namesTick) << "no new names: every tile is as it was";
    // Makes sure the loop below has something to compare, the first post's row at least.
    ASSERT_TRUE(measured.contains(view->postRow(0)));
    for (auto it = measured.cbegin(); it != measured.cend(); ++it) {
        // With 20 posts the footer sat at postRow(20); that row now holds the 21st post, so its
        // old height means nothing.
        if (it.key() >= view->postRow(posts)) continue;  // the old footer row
        EXPECT_TRUE(view->rowMeasured(it.key())) << "row " << it.key();
        EXPECT_EQ(view->rowRect(it.key()).height(), it.value()) << "row " << it.key();
    }
}

TEST_F(TimelineTest, LikeShowsAtOnceAndFollowsTheServer) {
    signIn();
    seedFeed(3);
    openTab();
    like("p1");
    ASSERT_TRUE(shown("p1"));
    // Checked before anything waits for the server, so the like can only come from the client.
    EXPECT_TRUE(shown("p1")->likedBy("alice")) << "optimistic";
    ASSERT_TRUE(waitUntil([&] { return likes == 1; }));
    // The count rises when the server handles the like; draining lets its answer reach the tab,
    // where it must not undo the like.
    drain();
    EXPECT_TRUE(shown("p1")->likedBy("alice"));
    EXPECT_EQ((*stored("p1"))["likes"].size(), 1u);
    // The tile grew a likes panel.
    EXPECT_FALSE(tab->view()->tileOf("p1")->panel.isNull());
}

TEST_F(TimelineTest, AFailedLikeIsTakenBackWithAToast) {
    signIn();
    seedFeed(2);
    openTab();
    // From here the back end answers likes with status 500, so the optimistic like has to be
    // rolled back.
    failing["like"] = 500;
    like("p0");
    EXPECT_TRUE(shown("p0")->likedBy("alice"));
    ASSERT_TRUE(waitUntil([&] { return !shown("p0")->likedBy("alice"); }));
    EXPECT_TRUE(toastShown("try later"));
}

TEST_F(TimelineTest, OnlyTheLatestOfOverlappingLikeTapsCounts) {
    signIn();
    seedFeed(1);
    openTab();
    // Two taps before any answer: like, then unlike. The first answer (liked)
    // must not overwrite the newer state.
    const MomentPost p = *shown("p0");
    ui::moments::toggleLike(tab, p);
    // The second tap takes a fresh copy, which already holds the optimistic like, and so asks for
    // an unlike. Passing p again would ask for a second like.
    ui::moments::toggleLike(tab, *shown("p0"));
    EXPECT_FALSE(shown("p0")->likedBy("alice"));
    ASSERT_TRUE(waitUntil([&] { return likes == 2; }));
    // Both answers have to be in before the final check, since the late "liked" one is what could
    // spoil the state.
    drain();
    EXPECT_FALSE(shown("p0")->likedBy("alice"));
    EXPECT_TRUE((*stored("p0"))["likes"].empty());
}

TEST_F(TimelineTest, CommentsShowAtOnceAndAreReconciledOrTakenBack) {
    signIn();
    seedFeed(2);
    openTab();
    clickTile("p1", [](const auto& l) { return l.more; });
    clickTile("p1", [](const auto& l) { return l.comment; });
    auto* bar = tab->commentBar();
    ASSERT_TRUE(bar->isVisible());
    bar->input()->field()->setPlainText("nice one");
    bar->send();
    EXPECT_FALSE(bar->isVisible());
    ASSERT_EQ(shown("p1")->comments.size(), 1);
    EXPECT_TRUE(ui::moments::isSending(shown("p1")->comments[0]));
    // value(0) gives a default comment if the list is empty at that moment, where an index would
    // be out of range.
    ASSERT_TRUE(waitUntil([&] { return !ui::moments::isSending(shown("p1")->comments.value(0)); }));
    EXPECT_EQ(shown("p1")->comments[0].text, "nice one");

    failing["comment"] = 500;
    // Setting the target directly opens the bar for p1 without going through the pop-up again.
    tab->host().target.set(ui::moments::CommentTarget::make(*shown("p1")));
    bar->input()->field()->setPlainText("second");
    bar->send();
    // The confirmed comment plus the one being sent; the 500 then takes the count back to one.
    EXPECT_EQ(shown("p1")->comments.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return shown("p1")->comments.size() == 1; }));
    // Too long a comment is refused before sending, and the text stays.
    tab->host().target.set(ui::moments::CommentTarget::make(*shown("p1")));
    bar->input()->field()->setPlainText(QString(301, 'x'));
    bar->send();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->input()->text().size(), 301);
}

TEST_F(TimelineTest, DeletingAPostAsksThenRemovesItFromTheList) {
    signIn();
    seedFeed(3);
    openTab();
    // p0 is alice's own, so its tile has a remove box; p1 is bob's.
    clickTile("p0", [](const auto& l) { return l.remove; });
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(tab->window(), "confirmOk") != nullptr; }));
    ASSERT_TRUE(click(tab->window(), "confirmOk"));
    ASSERT_TRUE(waitUntil([&] { return tab->list().indexOf("p0") < 0; }));
    EXPECT_EQ(stored("p0"), nullptr);
    // Only own posts offer deletion.
    EXPECT_TRUE(tab->view()->tileOf("p1")->remove.isNull());
}

TEST_F(TimelineTest, AFailedFirstPageOffersRetry) {
    signIn();
    failing["feed"] = 500;
    openTab();
    EXPECT_TRUE(tab->list().error());
    // The failure is lifted and the posts are seeded before the refresh, so this one request both
    // succeeds and finds them.
    failing.remove("feed");
    seedFeed(2);
    tab->list().refresh();
    ASSERT_TRUE(waitUntil([&] { return tab->list().posts().size() == 2; }));
    EXPECT_FALSE(tab->list().error());
}

TEST_F(TimelineTest, TileFoldsLongTextAndLaysOutMediaGrids) {
    struct Case {
        int media;
        int cells;
        int perRow;
    } cases[] = {{1, 1, 1}, {4, 4, 2}, {5, 5, 3}, {10, 9, 3}};
    for (const auto& c : cases) {
        QList<fenk::moments::MomentMedia> media;
        for (int i = 0; i < c.media; ++i) media << fenk::moments::MomentMedia{"img", "http://x/a.jpg", {}, 0, 0, 0};
        const auto cells = ui::moments::mediaCells(media, 300);
        ASSERT_EQ(cells.size(), c.cells) << c.media;
        if (c.cells > 1) {
            // cells[perRow] is the first cell of the second row: for five pictures, index 3 must
            // lie below index 0. A single cell has no such index, hence the guard.
            EXPECT_GT(cells[c.perRow].top(), cells[0].top()) << c.media;
        }
        if (c.cells == 1) {
            // A lone picture gets a usable width even though its numeric fields are all zero.
            EXPECT_GE(cells[0].width(), 120);
        }
    }
    signIn();
    ui::moments::TileInput in;
    in.me = "alice";
    // Names are the ids themselves, so the layout depends on no loaded people.
    in.nameOf = [](const QString& id) { return id; };
    const auto six = MomentPost::fromJson(post("a", "bob", "2026-12-15T10:00:00Z", "1\n2\n3\n4\n5\n6"));
    const auto seven = MomentPost::fromJson(post("b", "bob", "2026-12-15T10:00:00Z", "1\n2\n3\n4\n5\n6\n7"));
    // Six lines is the limit: six stay whole, while seven fold to six and gain an expand box.
    EXPECT_FALSE(ui::moments::layoutTile(six, 400, in).folds);
    const auto folded = ui::moments::layoutTile(seven, 400, in);
    EXPECT_TRUE(folded.folds);
    EXPECT_EQ(folded.textLines, 6);
    EXPECT_FALSE(folded.expand.isNull());
    in.expanded = true;
    EXPECT_EQ(ui::moments::layoutTile(seven, 400, in).textLines, 7);
}

TEST_F(TimelineTest, GrabsLightAndDark) {
    signIn();
    seedFeed(6);
    (*stored("p1"))["likes"] = {{{"user", "alice"}}, {{"user", "carol"}}};
    (*stored("p1"))["comments"] = {{{"id", "c1"}, {"user", "carol"}, {"text", "Lovely light"}},
                                  {{"id", "c2"}, {"user", "alice"}, {"text", "Thanks!"}, {"replyTo", "carol"}}};
    (*stored("p0"))["text"] = "A long walk by the river this morning. The fog lifted at nine and the whole valley "
                           "turned gold; we stopped at the old bridge for coffee and stayed far longer than planned.";
    ui::themes().install();
    for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::themes().setMode(mode);
        // Moves the test clock past the theme's fade, so the grab shows the final colours.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        // Opened in the light pass only; the dark pass repaints the same tab, which also covers a
        // theme switch on a live view. The server's posts were edited above, before this load.
        if (!tab) openTab();
        tab->view()->viewport()->update();
        clickTile("p2", [](const auto& l) { return l.more; });
        settle();
        EXPECT_TRUE(grabPng(tab->window(), shotsDir() + (mode == ui::ThemeMode::Dark ? "/moments_tab_dark.png"
                                                                                      : "/moments_tab_light.png")));
        // Closes the pop-up so that the second grab shows plain tiles.
        tab->host().menuFor.set(std::nullopt);
        tab->view()->verticalScrollBar()->setValue(380);
        settle();
        EXPECT_TRUE(grabPng(tab->window(), shotsDir() + (mode == ui::ThemeMode::Dark ? "/moments_tiles_dark.png"
                                                                                      : "/moments_tiles_light.png")));
        // Back to the top, so that the next pass finds p2 where it can be clicked.
        tab->view()->verticalScrollBar()->setValue(0);
    }
    // The theme controller is shared, so light is restored for whatever runs next.
    ui::themes().setMode(ui::ThemeMode::Light);
    clock.clock.advance(ui::ThemeController::kAnimationMs);

    // In every language both halves of the pop-up hold their whole label.
    for (const char* lang : {"en", "zh-CN"}) {
        await(i18n::setLang(lang));
        ui::moments::TileInput in;
        in.me = "alice";
        // The like and comment halves are measured as parts of the open pop-up.
        in.menuOpen = true;
        in.nameOf = [](const QString& id) { return id; };
        const QFontMetrics fm(ui::moments::momentsFont(13));
        // A liked post shows the cancel text in place of the like text, so both labels have to
        // fit.
        for (const bool liked : {false, true}) {
            MomentPost p = MomentPost::fromJson(post("x", "bob", "2026-12-15T10:00:00Z"));
            if (liked) p.likes << fenk::moments::MomentLike{"alice"};
            const auto l = ui::moments::layoutTile(p, 400, in);
            const QString likeText = i18n::t(liked ? "common.cancel" : "components.momentPost.like");
            EXPECT_GE(l.like.width() - 36 - 6, fm.horizontalAdvance(likeText)) << lang;
            EXPECT_GE(l.comment.width() - 36 - 6, fm.horizontalAdvance(i18n::t("components.momentPost.comment"))) << lang;
            // The comment half must end exactly at the pop-up's right edge, so neither half spills
            // out.
            EXPECT_EQ(l.comment.right(), l.popup.right()) << lang;
        }
        if (QString(lang) == "en") {
            tab->host().menuFor.set(QString("p2"));
            settle();
            EXPECT_TRUE(grabPng(tab->window(), shotsDir() + "/moments_tab_en.png"));
            tab->host().menuFor.set(std::nullopt);
        }
    }
}

}  // namespace
}  // namespace fenk::test

// The notes waterfall: placement (column choice, incremental pages equal to a
// full placement, band search), and the painted view offscreen over a real
// post list: visibility from geometry for impressions, paging near the end,
// and the not-interested choice.
#include "feed/fall_layout.h"
#include "feed/feed_events.h"
#include "feed/feed_helpers.h"
#include "engine/fake_clock.h"
#include "ui/feed/note_fall.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScrollBar>

#include <random>

using namespace fenk;
using fenk::feed::FallCard;
using fenk::feed::FallLayout;

namespace {

// The fixed seed repeats the same sequence of random numbers on each run. About three cards in ten
// get no ratio, and the others get cover sides from 100 to 999.
QList<FallCard> randomCards(int n, unsigned seed) {
    std::mt19937 rng(seed);
    QList<FallCard> out;
    for (int i = 0; i < n; ++i) {
        FallCard c;
        if (rng() % 10 >= 3) c.ratio = fenk::feed::coverRatio(100 + rng() % 900, 100 + rng() % 900);
        c.hasText = rng() % 2;
        out << c;
    }
    return out;
}

// Each card goes to the column that is shorter so far, and a tie goes left. In the second case
// 1.33 fills the left, then 0.75 goes right, and the right is still shorter, so the third card
// follows it there.
TEST(FallLayout, ColumnsFollowTheEstimatedHeights) {
    struct Case {
        const char* name;
        QList<std::optional<double>> ratios;
        QList<int> columns;
    };
    const std::vector<Case> cases = {
        {"three without media: left, right, left", {std::nullopt, std::nullopt, std::nullopt}, {0, 1, 0}},
        {"a tall first card pulls the next two right", {1.33, 0.75, 0.75}, {0, 1, 1}},
        {"a side of 0 counts as 4/3", {fenk::feed::coverRatio(0, 500), 1.0, 0.75}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<FallCard> cards;
        // Every card has text, so the differences between columns come from the ratios alone.
        for (const auto& r : c.ratios) cards << FallCard{r, true};
        FallLayout layout;
        layout.setWidth(400);
        layout.reset(cards);
        QList<int> got;
        for (int i = 0; i < layout.count(); ++i) got << layout.column(i);
        EXPECT_EQ(got, c.columns);
        // The same choice as the feed's one-shot waterfall.
        const auto [left, right] = fenk::feed::waterfall(c.ratios);
        for (int i : left) EXPECT_EQ(layout.column(i), 0);
        for (int i : right) EXPECT_EQ(layout.column(i), 1);
    }
}

// The 500 cards arrive as 25 pages of 20. Each append has to go on from the column heights the
// previous page left, or boxes would differ from the full placement at the first page border.
TEST(FallLayout, PagesPlacedOneByOneEqualAFullPlacementAndBandsFindExactlyTheCardsInThem) {
    const QList<FallCard> cards = randomCards(500, 7);
    FallLayout whole, paged;
    whole.setWidth(1100);
    paged.setWidth(1100);
    whole.reset(cards);
    for (int i = 0; i < cards.size(); i += 20) paged.append(cards.mid(i, 20));
    ASSERT_EQ(paged.count(), whole.count());
    for (int i = 0; i < whole.count(); ++i) EXPECT_EQ(paged.box(i), whole.box(i)) << i;
    // The last band starts 100 px above the content's end and runs past it, so a search that
    // reaches beyond the last card is covered too.
    for (int top : {0, 333, 5000, whole.contentHeight() - 100}) {
        const int bottom = top + 760;
        QList<int> expected;
        // The expected cards come from a plain scan in index order, so inBand must return
        // ascending indexes. QRect::bottom() is the last pixel row inside the box, hence >= at the
        // top edge, while the band's own bottom is exclusive.
        for (int i = 0; i < whole.count(); ++i)
            if (whole.box(i).bottom() >= top && whole.box(i).top() < bottom) expected << i;
        EXPECT_EQ(whole.inBand(top, bottom), expected) << top;
    }
    // A point in the gap between cards hits none.
    EXPECT_EQ(whole.at(QPoint(FallLayout::kMargin + whole.columnWidth() + FallLayout::kGap / 2, 50)), -1);
    EXPECT_EQ(whole.at(whole.box(3).center()), 3);
}

class NoteFallTest : public ::testing::Test {
protected:
    // n posts without media ("p0".."p{n-1}"), pages of 20 with a cursor.
    ui::moments::PostList* makeList(int total) {
        // The cursor is the index of the next page's first post, as text. With 45 posts the pages
        // start at 0, 20 and 40; the last holds five posts and has no next cursor, because 60 is
        // not below 45.
        auto loader = [this, total](std::optional<QString> cursor) -> QCoro::Task<ui::moments::PostPage> {
            ++requests;
            const int from = cursor ? cursor->toInt() : 0;
            ui::moments::PostPage page;
            for (int i = from; i < std::min(total, from + 20); ++i) {
                moments::MomentPost p;
                p.id = QStringLiteral("p%1").arg(i);
                p.author = QStringLiteral("u1");
                p.text = QStringLiteral("note  \n\n  %1").arg(i);
                // Each post is 1 ms older than the one before, so the list runs from newest to
                // oldest.
                p.createdAt = QDateTime::fromMSecsSinceEpoch(1'000'000 - i);
                page.posts << p;
            }
            if (from + 20 < total) page.next = QString::number(from + 20);
            co_return page;
        };
        // The list belongs to the fixture's owner object. A view declared in a test body is
        // therefore destroyed before the list it shows.
        return new ui::moments::PostList(loader, {}, &owner);
    }
    // Runs events until the list is idle and holds at least count posts. Checking both matters,
    // since a list that has not begun its request is idle as well. After 200 rounds it gives up
    // without a failure, so the caller's own checks must catch a short list.
    void waitLoaded(ui::moments::PostList* list, int count) {
        for (int i = 0; i < 200 && (list->loading() || list->posts().size() < count); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QObject owner;
    int requests = 0;
};

TEST_F(NoteFallTest, CardTextJoinsWhiteSpaceAndFallsBackToTheText) {
    // A title of blanks counts as no title, so the text is used. White space at the ends is
    // dropped and inner runs, line breaks included, become one space.
    moments::MomentPost p;
    p.title = QStringLiteral("   ");
    p.text = QStringLiteral("two\n\n   words");
    EXPECT_EQ(ui::feed::cardText(p), QStringLiteral("two words"));
    p.title = QStringLiteral(" Title ");
    EXPECT_EQ(ui::feed::cardText(p), QStringLiteral("Title"));
}

// A text tile shows whole lines only: what does not fit ends the last line
// with an ellipsis instead of a line cut through at the box's foot.
TEST_F(NoteFallTest, TileTextKeepsToWholeLines) {
    QFont font;
    font.setPixelSize(15);
    const QFontMetrics fm(font);
    const QString longText = QString("a few words that go on and on ").repeated(20);
    // The area is three and a half lines high, so rounding up would yield a fourth line that is
    // cut through.
    const QSize area(150, fm.lineSpacing() * 3 + fm.lineSpacing() / 2);
    const QStringList lines = ui::feed::fallTextLines(font, longText, area);
    ASSERT_EQ(lines.size(), 3) << "three whole lines fit, not three and a half";
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), area.width()) << line.toStdString();
    // Text that fits comes back as it is, without an ellipsis.
    EXPECT_EQ(ui::feed::fallTextLines(font, "short", area), QStringList{"short"});
}

TEST_F(NoteFallTest, HalfVisibleCardsCountAndScrollingNearTheEndLoadsMore) {
    auto* list = makeList(45);
    feed::FeedEvents events{feed::FeedEvents::Env{}};
    feed::ImpTracker tracker(events);
    ui::feed::NoteFall fall(list, QStringLiteral("empty"), &tracker);
    fall.resize(400, 500);
    fall.show();
    waitLoaded(list, 20);
    ASSERT_EQ(list->posts().size(), 20);
    // The view must have set this callback on the tracker it was given; the loop below calls it.
    ASSERT_TRUE(tracker.visible);
    // Every card reported is at least half inside the viewport, and every such card is reported.
    for (int scroll : {0, 77, 200}) {
        fall.verticalScrollBar()->setValue(scroll);
        QList<int> expected;
        for (int i = 0; i < fall.layout().count(); ++i) {
            const QRect r = fall.cardRect(i);
            // Both edges are clamped to the viewport and subtracted, which gives the visible
            // height, or 0 for a card wholly outside. The 1 is added because QRect::bottom() is
            // inclusive. A card 200 high with its top at -60 shows 140 and counts; at -120 it
            // shows 80 and does not.
            const int seen = std::min(std::max(r.bottom() + 1, 0), fall.viewport()->height()) -
                             std::min(std::max(r.top(), 0), fall.viewport()->height());
            // Doubling the visible part keeps the half test in whole numbers, so an odd height is
            // not rounded.
            if (2 * seen >= r.height()) expected << i;
        }
        QList<int> got;
        for (const auto& [id, index] : tracker.visible()) got << index;
        EXPECT_EQ(got, expected) << scroll;
    }
    // Within 600 px of the end the next page is asked for, once per page.
    fall.verticalScrollBar()->setValue(fall.verticalScrollBar()->maximum());
    waitLoaded(list, 40);
    // Exactly 40 of the 45 posts: one scroll to the end brings one page and not the rest as well.
    EXPECT_EQ(list->posts().size(), 40);
    EXPECT_EQ(fall.layout().count(), 40) << "the further page was placed after the first";
}

TEST_F(NoteFallTest, NotInterestedRemovesTheCardAndReportsItsPlace) {
    auto* list = makeList(5);
    feed::FeedEvents events{feed::FeedEvents::Env{}};
    feed::ImpTracker tracker(events);
    ui::feed::NoteFall fall(list, QStringLiteral("empty"), &tracker);
    fall.resize(400, 800);
    fall.show();
    waitLoaded(list, 5);
    // The place must be read before the card is removed: "p2" is reported at 2, where it stood.
    fall.notInterested(QStringLiteral("p2"));
    fall.notInterested(QStringLiteral("gone"));  // dropped meanwhile: position 0, nothing removed
    EXPECT_EQ(list->posts().size(), 4);
    EXPECT_EQ(fall.layout().count(), 4);
    QStringList sent;
    // Each queued event is flattened to type:post@position, so one comparison covers content,
    // order and the absence of further events.
    for (const Json& e : events.queued())
        sent << QString::fromStdString(e["t"].get<std::string>() + ":" + e["p"].get<std::string>() + "@" +
                                       std::to_string(e["pos"].get<int>()));
    EXPECT_EQ(sent, (QStringList{"nope:p2@2", "nope:gone@0"}));
}

}  // namespace

#include "app/square_wiring.h"
#include "ui/home/tab_bodies.h"
#include "ui/settings/settings_pages.h"
#include "ui/square/square_tab.h"

namespace {

TEST_F(NoteFallTest, TheAppWiresTheSquareTabAndSavedNotes) {
    auto& pages = ui::settings::SettingsPages::I();
    // The settings pages are a shared singleton, so the earlier hook is kept and put back for the
    // tests that run after this one.
    const auto earlier = pages.savedNotes;
    app::wireSquareScreens();
    ASSERT_TRUE(pages.savedNotes);
    QWidget host;
    // The widget has both a parent and a unique_ptr. This works because the pointer is declared
    // after host and deletes the widget first, which takes it off the parent's list of children.
    std::unique_ptr<QWidget> saved(pages.savedNotes(&host));
    EXPECT_EQ(saved->objectName(), QStringLiteral("saved-notes"));
    saved.reset();
    pages.savedNotes = earlier;
    // The home window's square tab builds nothing before it is first shown.
    std::unique_ptr<QWidget> tab(ui::createSquareTab(&host, false));
    // The factory returns a plain QWidget, so the cast also checks that the wiring supplies the
    // real square tab.
    auto* square = qobject_cast<ui::square::SquareTab*>(tab.get());
    ASSERT_TRUE(square);
    EXPECT_FALSE(square->built());
    EXPECT_EQ(square->friendsList(), nullptr);
}

TEST_F(NoteFallTest, PaintsTheWaterfallOffscreen) {
    auto* list = makeList(30);
    // No tracker is passed here, so the view also has to work without reporting impressions.
    ui::feed::NoteFall fall(list, QStringLiteral("empty"));
    fall.resize(420, 640);
    fall.show();
    waitLoaded(list, 20);
    // grab() renders the widget into an image without a visible screen. The test checks only that
    // an image results; its look can be judged from the file saved when FENK_SHOTS names a folder.
    const QImage shot = fall.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const QByteArray dir = qgetenv("FENK_SHOTS"); !dir.isEmpty()) shot.save(QString::fromLocal8Bit(dir) + "/note_fall.png");
}

}  // namespace

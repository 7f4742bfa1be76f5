// The chats tab's pull: at the top of the list a pull of more than 4 px
// opens the stories row (only while friends have stories), scrolling down
// past 8 px shuts it, and moving the list from code never opens it. Also the
// row's own sideways drag in the moments timeline and the search hiding it.
#include "engine/fake_clock.h"
#include "feed/story_store.h"
#include "support/await.h"
#include "ui/stories/stories_pull.h"
#include "ui/stories/stories_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace fenk;
using fenk::stories::Story;
using fenk::stories::StoryFeed;
using fenk::stories::StoryGroup;
using fenk::stories::StoryStore;

namespace {

StoryFeed friendsWithStories(int n) {
    StoryFeed feed;
    for (int i = 0; i < n; ++i) {
        Story s;
        s.id = QString("s%1").arg(i);
        s.owner = QString("u%1").arg(i);
        feed.groups << StoryGroup{s.owner, {s}, true, 0};
    }
    return feed;
}

struct Pulled {
    explicit Pulled(int friends) : store([friends]() -> QCoro::Task<StoryFeed> { co_return friendsWithStories(friends); }) {
        auto* content = new QWidget;
        content->setFixedSize(300, 3000);
        list.setWidget(content);
        list.resize(300, 500);
        list.show();
        test::await(store.load());
        pull = new ui::stories::StoriesPull(&list, store, expanded);
    }
    void wheel(QPoint pixels, QPoint angle = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWheelEvent e(QPointF(100, 100), QPointF(100, 100), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(list.viewport(), &e);
        test::processEvents();
    }
    QScrollArea list;
    StoryStore store;
    Observable<bool> expanded{false};
    ui::stories::StoriesPull* pull = nullptr;
};

TEST(StoriesPullTest, APullAtTheTopOpensAndScrollingDownShuts) {
    Pulled p(2);
    ASSERT_TRUE(p.pull->pullOpensRow());
    p.wheel({0, 3}, {}, Qt::ScrollBegin);
    EXPECT_FALSE(p.expanded.get()) << "4 px or less: nothing";
    p.wheel({0, 3}, {}, Qt::ScrollUpdate);
    EXPECT_TRUE(p.expanded.get()) << "past 4 px: the row opens";
    EXPECT_FALSE(p.pull->pullOpensRow());
    p.list.verticalScrollBar()->setValue(6);
    p.wheel({}, {0, -1});
    EXPECT_TRUE(p.expanded.get()) << "within 8 px of the top: still open";
    p.list.verticalScrollBar()->setValue(0);
    p.wheel({}, {0, -120});
    EXPECT_GT(p.list.verticalScrollBar()->value(), 8);
    EXPECT_FALSE(p.expanded.get()) << "past 8 px from the top: shut";
    // Back to the top from code: no pull.
    p.list.verticalScrollBar()->setValue(0);
    test::processEvents();
    EXPECT_FALSE(p.expanded.get());
    // A mouse wheel notch up at the top opens it too.
    p.wheel({}, {0, 120});
    EXPECT_TRUE(p.expanded.get());
}

TEST(StoriesPullTest, WithoutFriendsStoriesThePullDoesNothing) {
    Pulled p(0);
    EXPECT_FALSE(p.pull->pullOpensRow());
    p.wheel({}, {0, 360});
    EXPECT_FALSE(p.expanded.get());
    // Dragging down with the mouse at the top is a pull too, once there are stories.
    Pulled q(1);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 60), QPointF(50, 60), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(q.list.viewport(), &press);
    QApplication::sendEvent(q.list.viewport(), &move);
    EXPECT_TRUE(q.expanded.get());
}

TEST(StoriesRowTest, TheMomentsRowDragsSidewaysAndTheChatsRowHidesWhileSearching) {
    ScopedFakeClock time;
    StoryStore store([]() -> QCoro::Task<StoryFeed> { co_return friendsWithStories(12); });
    test::await(store.load());
    ui::stories::StoriesRow row(store, true);
    row.resize(300, row.sizeHint().height());
    row.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(250, 30), QPointF(250, 30), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 30), QPointF(100, 30), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 30), QPointF(100, 30), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&row, &press);
    QApplication::sendEvent(&row, &move);
    QApplication::sendEvent(&row, &release);
    EXPECT_EQ(row.scrollOffset(), 150) << "dragged left by 150 px";
    // The chats tab's row: open, then hidden while the search holds text.
    fenk::stories::storiesExpanded().set(true);
    ui::stories::StoriesRow chats(store, false);
    EXPECT_GT(chats.height(), 0);
    QMetaObject::invokeMethod(&chats, "setHidden_", Q_ARG(bool, true));
    EXPECT_EQ(chats.height(), 0);
    store.markSeen("s1");  // a store change while searching keeps it hidden
    EXPECT_EQ(chats.height(), 0);
    QMetaObject::invokeMethod(&chats, "setHidden_", Q_ARG(bool, false));
    EXPECT_GT(chats.height(), 0);
    fenk::stories::storiesExpanded().set(false);
}

}  // namespace

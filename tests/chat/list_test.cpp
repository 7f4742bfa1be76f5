// The painting message list on its own: anchoring, bounded layouts, hit
// testing, and keeping the keyboard with the composer.
#include "support/ui_helpers.h"
#include "engine/fake_clock.h"
#include "imsdk/im_types.h"
#include "ui/chat/keep_typing.h"
#include "ui/chat/message_list.h"
#include "ui/chat/text_row.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fenk::test {
namespace {

using imsdk::ImMessage;
using ui::chat::MessageList;
using ui::chat::RowState;

// Rows of mixed lengths, oldest first.
class Rows : public ui::chat::RowSource {
public:
    // Rows are handed out as references into this vector, and an add may move them. The tests
    // therefore reload the list after adding and before using it again.
    std::vector<ImMessage> msgs;
    void add(int n, bool front = false) {
        // Lengths run from 3 to 141 letters in a cycle of seven, so neighbouring rows wrap to
        // different heights. For n = 100 the remainder is 2, which gives 2 * 23 + 3 = 49 letters.
        const std::string body = std::string(size_t(n % 7) * 23 + 3, 'a') + " word " + std::to_string(n);
        ImMessage m(Json{{"clientMsgID", "r" + std::to_string(n)},
                         {"sendID", n % 2 ? "bob" : "alice"},
                         {"contentType", 101},
                         {"status", 2},
                         {"textElem", {{"content", body}}}});
        if (front)
            msgs.insert(msgs.begin(), m);
        else
            msgs.push_back(m);
    }
    int rowCount() const override { return int(msgs.size()); }
    QString rowKey(int i) const override { return QString::fromStdString(msgs[size_t(i)].clientMsgID()); }
    const ImMessage& rowMessage(int i) const override { return msgs[size_t(i)]; }
    // Even numbers are sent by alice, so own and foreign rows alternate.
    RowState rowState(int i) const override {
        RowState s;
        s.me = "alice";
        s.mine = msgs[size_t(i)].sendID() == "alice";
        return s;
    }
};

// The rows are declared before the list that refers to them, so they are built first and destroyed
// last.
struct ListWorld {
    Rows rows;
    MessageList list{rows};
    ListWorld() {
        list.setPainter(std::make_unique<ui::chat::TextRowPainter>());
        list.resize(400, 600);
        list.show();
        processEvents();
    }
};

TEST(MessageList, PrependingKeepsTheViewAndNewRowsFollowOnlyAtTheNewestEnd) {
    ListWorld w;
    for (int n = 100; n < 200; ++n) w.rows.add(n);
    w.list.reload();
    EXPECT_EQ(w.list.offset(), 0);
    EXPECT_EQ(w.list.keyAt(QPoint(200, 590)).isEmpty(), false);

    // The offset counts from the newest end, 0, towards older rows.
    w.list.setOffset(1000);
    const QString shown = w.list.keyAt(QPoint(200, 300));
    // Counts down because each row goes to the front; the result still reads 60 to 99, oldest
    // first.
    for (int n = 99; n >= 60; --n) w.rows.add(n, true);
    w.list.reload();
    EXPECT_EQ(w.list.keyAt(QPoint(200, 300)), shown);
    // A row added at the newest end pushes the others up. The list has to raise its offset by the
    // height of that row to keep the same one under the point.
    w.rows.add(200);
    w.list.reload();
    EXPECT_EQ(w.list.keyAt(QPoint(200, 300)), shown) << "scrolled up: new rows do not move the view";

    // Back at the newest end the rule turns round: the offset stays 0 and the view follows the new
    // row.
    w.list.setOffset(0);
    w.rows.add(201);
    w.list.reload();
    EXPECT_EQ(w.list.offset(), 0);
    EXPECT_EQ(w.list.keyAt(QPoint(200, 595)), "r201");
}

TEST(MessageList, LayoutsAreHeldOnlyNearTheViewport) {
    ListWorld w;
    for (int n = 0; n < 3000; ++n) w.rows.add(n);
    w.list.reload();
    EXPECT_EQ(w.list.layoutsHeld(), 0) << "measuring keeps heights, not layouts";
    w.list.repaint();
    // Taken after one repaint at the newest end. A few screens of rows may stay laid out, but the
    // number must not grow with the 3000 rows.
    const int near = w.list.layoutsHeld();
    EXPECT_LT(near, 120);
    // Steps of 450 are shorter than the 600 high view, so the walk leaves no row out. The bound at
    // each step shows that layouts left behind are let go.
    for (int off = 0; off < w.list.maxOffset(); off += 450) {
        w.list.setOffset(off);
        w.list.repaint();
        EXPECT_LT(w.list.layoutsHeld(), 150) << "at " << off;
    }
    // Binary search and hit testing agree after a resize.
    w.list.resize(700, 500);
    processEvents();
    w.list.setOffset(w.list.maxOffset() / 2);
    const int row = w.list.rowAt(QPoint(350, 250));
    ASSERT_GE(row, 0);
    EXPECT_EQ(w.list.keyAt(QPoint(350, 250)), w.rows.rowKey(row));
}

// Rows laid out in each turn of the event loop: a slice of the list runs in a
// timer event, painting in a paint event.
class TurnCounter : public QObject {
public:
    // now counts the current turn, most keeps the highest turn so far, and total runs on through
    // all turns.
    int now = 0, most = 0, total = 0;
    // now is raised before the comparison, so the row just laid out is included in most.
    void add() { most = std::max(most, ++now), ++total; }
    bool eventFilter(QObject*, QEvent* e) override {
        const auto t = e->type();
        // An application filter sees an event before its receiver does, so the count starts from
        // zero ahead of the work that the event sets off.
        if (t == QEvent::Timer || t == QEvent::MetaCall || t == QEvent::UpdateRequest || t == QEvent::Paint) now = 0;
        return false;
    }
};

// Passes each layout on to the real text painter and counts it, so heights are the true ones while
// the tests can see how much was measured and when.
class CountingPainter : public ui::chat::RowPainter {
public:
    explicit CountingPainter(TurnCounter& turns) : turns_(turns) {}
    std::unique_ptr<ui::chat::RowLayout> layout(const ImMessage& message, const RowState& state,
                                                int width) const override {
        turns_.add();
        return text_.layout(message, state, width);
    }

private:
    // Only a reference: the counter must outlive the list that owns this painter, which is why the
    // tests create it first.
    TurnCounter& turns_;
    ui::chat::TextRowPainter text_;
};

// The starting width is 700, so 400 narrows the list and 1100 widens it.
struct WidthCase {
    const char* what;
    int width;
    bool scrolled;       // to the middle, else at the newest end
    bool arrives;        // a message comes in while rows are still rough
    bool jumpsToOldest;  // to rows the slices have not reached yet
};

TEST(MessageList, AWidthChangeMeasuresRowsNearTheViewNowAndTheRestInSlices) {
    const std::vector<WidthCase> cases = {
        {"narrower at the newest end", 400, false, true, false},
        {"narrower in the middle", 400, true, true, false},
        {"wider in the middle", 1100, true, false, false},
        {"wider, then to the oldest row", 1100, true, false, true},
    };
    constexpr int kRows = 3000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TurnCounter turns;
        // Installed on the application so that timer events and paint events of all objects mark
        // the turns, whichever object the list uses for them.
        qApp->installEventFilter(&turns);
        Rows rows;
        for (int n = 0; n < kRows; ++n) rows.add(n);
        // A child widget: its resize is delivered at once, not by the window system.
        QWidget window;
        window.resize(1200, 700);
        auto* list = new MessageList(rows, &window);
        list->setPainter(std::make_unique<CountingPainter>(turns));
        list->setGeometry(0, 0, 700, 600);
        window.show();
        processEvents();
        list->reload();
        if (c.scrolled) list->setOffset(list->maxOffset() / 2);
        list->repaint();
        const QPoint top(300, 0), bottom(300, 599);
        const QString first = list->keyAt(top);

        // total is compared as a difference, since the first measuring at width 700 has already
        // counted many rows.
        const int before = turns.total;
        list->resize(c.width, 600);
        EXPECT_LT(turns.total - before, 150) << "only rows near the view are measured at once";
        EXPECT_GT(list->roughRows(), kRows / 2);
        if (c.arrives) {
            // Rough rows are still waiting here. The arrival must not make the reload measure them
            // all.
            const int was = turns.total;
            rows.add(kRows);
            list->reload();
            EXPECT_LE(turns.total - was, 4) << "the new row and its neighbour";
        }
        if (c.jumpsToOldest) {
            // The largest offset rests partly on estimated heights at this point, and the rows it
            // leads to have not been measured at the new width.
            list->setOffset(list->maxOffset());
            list->repaint();
            EXPECT_GE(list->layoutsHeld(), int(list->visibleKeys().size())) << "rows in view are measured and drawn";
        }
        // Read after the resize and the possible jump, as this is the row that the slices must
        // hold in place while they replace estimates.
        const QString held = list->keyAt(c.jumpsToOldest ? QPoint(300, 0) : top);
        // Forgets the turns of the setup and the resize, so that the limit below judges the slices
        // alone.
        turns.most = 0;
        // A slice stops at its time budget: on a busy machine a turn may
        // measure a single row, or none when the timer has not come due.
        for (int turn = 0; list->roughRows() > 0 && turn < 200'000; ++turn) {
            QCoreApplication::processEvents();
            if (c.scrolled) {
                // Real heights differ from the estimates, so the offset needs correcting with each
                // slice, or the text would jump under the reader.
                ASSERT_EQ(list->keyAt(top), held) << "the first row shown stays put, turn " << turn;
            } else {
                ASSERT_EQ(list->keyAt(bottom), rows.rowKey(rows.rowCount() - 1)) << "turn " << turn;
            }
        }
        EXPECT_EQ(list->roughRows(), 0);
        EXPECT_LE(turns.most, MessageList::kSliceRows) << "a slice at a time";
        // Narrower rows wrap into more lines and get taller, so the row at the top before the
        // resize can still be there. Wider rows shrink and older ones may move in, so those cases
        // are left out.
        if (c.scrolled && !c.jumpsToOldest && c.width < 700) {
            EXPECT_EQ(held, first) << "rows only grew";
        }

        // Every row ends measured at the new width.
        int sum = 0;
        // Measures independently of the list and without the counter. The list's height has to
        // match the plain sum of the rows, so a single leftover estimate would show.
        const ui::chat::TextRowPainter text;
        for (int i = 0; i < rows.rowCount(); ++i)
            sum += text.layout(rows.rowMessage(i), rows.rowState(i), list->viewport()->width())->height();
        EXPECT_EQ(list->contentHeight(), sum);
        for (const QPoint at : {top, QPoint(300, 300), bottom}) {
            const int row = list->rowAt(at);
            ASSERT_GE(row, 0);
            EXPECT_EQ(list->keyAt(at), rows.rowKey(row));
        }
        qApp->removeEventFilter(&turns);
    }
}

// Describes rows that have no measured height at all, as opposed to the outdated heights after a
// width change.
struct UnmeasuredCase {
    const char* what;
    int loaded;    // rows measured before, the newest ones
    int offset;    // where the view stands among them (0: the newest end)
    int older;     // rows never measured put before them by one reload
    bool atOnce;   // few enough to be measured in that reload
};

TEST(MessageList, AReloadOfManyUnmeasuredRowsMeasuresNearTheViewNowAndTheRestInSlices) {
    const std::vector<UnmeasuredCase> cases = {
        {"a history opened at the newest end", 0, 0, 3000, false},
        {"older rows above a view scrolled up", 200, 1500, 3000, false},
        {"a page's worth, measured at once", 200, 1500, MessageList::kMeasureAtOnce, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TurnCounter turns;
        qApp->installEventFilter(&turns);
        Rows rows;
        const int total = c.loaded + c.older;
        // The newest rows go in first and keep the numbers they will have in the end: with 200
        // loaded and 3000 older ones they are r3000 to r3199.
        for (int n = c.older; n < total; ++n) rows.add(n);
        MessageList list(rows);
        list.setPainter(std::make_unique<CountingPainter>(turns));
        list.resize(700, 600);
        list.show();
        processEvents();
        list.reload();
        list.setOffset(c.offset);
        list.repaint();
        // Finishes the earlier measuring, so the counts after the next reload come from the older
        // rows alone.
        for (int turn = 0; list.roughRows() > 0 && turn < 200'000; ++turn) QCoreApplication::processEvents();
        // Scrolled up, the first row shown stays put; at the newest end, the newest row.
        const QPoint at = c.offset > 0 ? QPoint(300, 0) : QPoint(300, 599);
        // With nothing loaded yet there is no row to ask for, so the newest key is worked out: a
        // total of 3000 gives r2999.
        const QString shown = c.offset > 0 ? list.keyAt(at) : QStringLiteral("r%1").arg(total - 1);

        const int before = turns.total;
        // The test takes the old value and the body sees the lowered one, so n runs from older - 1
        // down to 0 and r0 ends up at the front.
        for (int n = c.older; n-- > 0;) rows.add(n, true);
        list.reload();
        list.repaint();
        // The case uses exactly kMeasureAtOnce rows, so the limit itself still counts as few
        // enough.
        if (c.atOnce) {
            EXPECT_EQ(list.roughRows(), 0);
        } else {
            EXPECT_LT(turns.total - before, 150) << "only rows near the view are measured at once";
            EXPECT_GT(list.roughRows(), c.older / 2);
        }
        EXPECT_GE(list.layoutsHeld(), int(list.visibleKeys().size())) << "rows in view are measured and drawn";
        turns.most = 0;
        for (int turn = 0; list.roughRows() > 0 && turn < 200'000; ++turn) {
            QCoreApplication::processEvents();
            // Every slice is checked, not just the end state, since a shift that later corrects
            // itself would still be seen as a jump.
            ASSERT_EQ(list.keyAt(at), shown) << "estimates replaced, turn " << turn;
        }
        EXPECT_EQ(list.roughRows(), 0);
        EXPECT_LE(turns.most, MessageList::kSliceRows) << "a slice at a time";
        ASSERT_EQ(list.keyAt(at), shown);

        int sum = 0;
        const ui::chat::TextRowPainter text;
        for (int i = 0; i < rows.rowCount(); ++i)
            sum += text.layout(rows.rowMessage(i), rows.rowState(i), list.viewport()->width())->height();
        EXPECT_EQ(list.contentHeight(), sum);
        // Scrolling to the oldest end finds it exact and drawn.
        list.setOffset(list.maxOffset());
        list.repaint();
        EXPECT_EQ(list.keyAt(QPoint(300, 1)), rows.rowKey(0));
        qApp->removeEventFilter(&turns);
    }
}

TEST(MessageList, ClicksReachTheRowUnderThePointer) {
    ListWorld w;
    for (int n = 0; n < 5; ++n) w.rows.add(n);
    w.list.reload();
    QString clicked;
    QObject::connect(&w.list, &MessageList::rowClicked, &w.list,
                     [&](const QString& key, const ui::chat::RowHit&) { clicked = key; });
    const QPoint at(200, 590);
    QTest::mouseClick(w.list.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked, w.list.keyAt(at));
    EXPECT_EQ(clicked, "r4");
}

// moveBy is the distance in pixels between press and release; the other flags set up what should
// keep the focus from going back.
struct PointerCase {
    const char* what;
    Qt::MouseButton button;
    int moveBy;
    bool selection;
    bool otherField;
    bool refocus;
};

TEST(KeepTyping, ClicksOnTheListGiveTheFocusBackAfter300Ms) {
    const std::vector<PointerCase> cases = {
        {"plain click", Qt::LeftButton, 0, false, false, true},
        {"small wobble", Qt::LeftButton, 12, false, false, true},
        {"drag of 19 px selects text", Qt::LeftButton, 19, false, false, false},
        {"right click", Qt::RightButton, 0, false, false, false},
        {"text selected in the list", Qt::LeftButton, 0, true, false, false},
        {"caret in another field", Qt::LeftButton, 0, false, true, false},
    };
    // One fake clock serves all cases and makes the delay exact, with no real waiting.
    ScopedFakeClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* list = new QWidget;
        list->setMinimumHeight(200);
        auto* composer = new QLineEdit;
        auto* search = new QLineEdit;
        column->addWidget(search);
        column->addWidget(list);
        column->addWidget(composer);
        window.show();
        window.activateWindow();
        processEvents();
        int refocused = 0;
        // The first callback counts and moves the focus; the second reports whether text is
        // selected, and a selection must keep the focus where it is.
        new keep_typing::KeepTyping(list, [&] { ++refocused; composer->setFocus(); },
                                    [&] { return c.selection; });
        // The case with a caret in another field starts with the focus in the search box, which
        // the click must not take away.
        if (c.otherField) search->setFocus();
        else list->setFocus();
        processEvents();
        QTest::mousePress(list, c.button, {}, QPoint(20, 20));
        // The pointer is moved only through the release position, so 12 pixels still pass as a
        // click and 19 as a drag.
        QTest::mouseRelease(list, c.button, {}, QPoint(20 + c.moveBy, 20));
        // 299 and then 1 more put the edge at exactly 300: nothing before it, one call at it.
        clock.clock.advance(299);
        processEvents();
        EXPECT_EQ(refocused, 0);
        clock.clock.advance(1);
        processEvents();
        EXPECT_EQ(refocused, c.refocus ? 1 : 0);
    }
}

TEST(KeepTyping, PickingAChatRefocusesAfterTheFrame) {
    QWidget list;
    list.show();
    int refocused = 0;
    new keep_typing::KeepTyping(&list, [&] { ++refocused; }, [] { return false; });
    // Adding 1 to the current value makes it differ from the old one, so picking the same chat
    // again would also count as a change.
    keep_typing::chatPicked().set(keep_typing::chatPicked()() + 1);
    EXPECT_TRUE(waitUntil([&] { return refocused == 1; }));
}

}  // namespace
}  // namespace fenk::test

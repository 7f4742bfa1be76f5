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
    std::vector<ImMessage> msgs;
    void add(int n, bool front = false) {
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
    RowState rowState(int i) const override {
        RowState s;
        s.me = "alice";
        s.mine = msgs[size_t(i)].sendID() == "alice";
        return s;
    }
};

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

    w.list.setOffset(1000);
    const QString shown = w.list.keyAt(QPoint(200, 300));
    for (int n = 99; n >= 60; --n) w.rows.add(n, true);
    w.list.reload();
    EXPECT_EQ(w.list.keyAt(QPoint(200, 300)), shown);
    w.rows.add(200);
    w.list.reload();
    EXPECT_EQ(w.list.keyAt(QPoint(200, 300)), shown) << "scrolled up: new rows do not move the view";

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
    const int near = w.list.layoutsHeld();
    EXPECT_LT(near, 120);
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
        new keep_typing::KeepTyping(list, [&] { ++refocused; composer->setFocus(); },
                                    [&] { return c.selection; });
        if (c.otherField) search->setFocus();
        else list->setFocus();
        processEvents();
        QTest::mousePress(list, c.button, {}, QPoint(20, 20));
        QTest::mouseRelease(list, c.button, {}, QPoint(20 + c.moveBy, 20));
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
    keep_typing::chatPicked().set(keep_typing::chatPicked()() + 1);
    EXPECT_TRUE(waitUntil([&] { return refocused == 1; }));
}

}  // namespace
}  // namespace fenk::test

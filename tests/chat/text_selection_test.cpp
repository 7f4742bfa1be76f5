// Selecting text inside a bubble on a real chat screen: from a point to a
// character, a drag or a double click selecting part of a text or caption, the copy key and
// the menu's copy taking only that part, and what ends a selection.
#include "chat_fixture.h"

#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/message_list.h"

#include <QClipboard>
#include <QMouseEvent>

#include <set>

namespace fenk::test {
namespace {

using ui::chat::MessageList;

class TextSelectionTest : public ChatTest {
protected:
    ChatPage* openWith(const Json& messages) {
        start();
        EXPECT_EQ(stub().seed({{"messages", messages}}), "");
        settle();
        ChatPage* page = open();
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        settle();
        return page;
    }
    // The character under each x of the first text line of a row, scanned
    // left to right: (x, character) for every x on the text.
    static std::vector<std::pair<int, int>> lineScan(MessageList* list, const QString& key) {
        QWidget* vp = list->viewport();
        for (int y = 0; y < vp->height(); ++y) {
            std::vector<std::pair<int, int>> out;
            for (int x = 0; x < vp->width(); ++x) {
                QString at;
                const int c = list->textCursorAt({x, y}, &at);
                if (c >= 0 && at == key) out.emplace_back(x, c);
            }
            if (!out.empty()) return out;
        }
        return {};
    }
    static QPoint pointOf(MessageList* list, const QString& key, int character) {
        QWidget* vp = list->viewport();
        for (int y = 0; y < vp->height(); ++y)
            for (int x = 0; x < vp->width(); ++x) {
                QString at;
                if (list->textCursorAt({x, y}, &at) == character && at == key) return {x, y};
            }
        return {-1, -1};
    }
    static void mouse(QWidget* vp, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
        QMouseEvent e(type, at, vp->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &e);
    }
    static void drag(MessageList* list, QPoint from, QPoint to) {
        QWidget* vp = list->viewport();
        mouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(vp, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(vp, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(TextSelectionTest, PointsMapToCharactersInOrderAndOnlyTheTextStartsASelection) {
    const std::string text = "hello wonderful world";
    ChatPage* page = openWith(Json::array({textFrom("bob", 1, text), textFrom("alice", 2, "mine")}));
    MessageList* list = page->list();
    const auto scan = lineScan(list, "m1");
    ASSERT_FALSE(scan.empty());
    EXPECT_EQ(scan.front().second, 0) << "the line's left edge is before the first character";
    EXPECT_EQ(scan.back().second, int(text.size())) << "its right edge after the last";
    for (size_t i = 1; i < scan.size(); ++i) ASSERT_LE(scan[i - 1].second, scan[i].second) << "at x " << scan[i].first;
    // Every position between is reachable, each over a run of pixels.
    std::set<int> seen;
    for (const auto& [x, c] : scan) seen.insert(c);
    EXPECT_EQ(seen.size(), text.size() + 1);

    // Well right of the text (the bubble's meta line, the empty room) is no text.
    const int y = pointOf(list, "m1", 0).y();
    EXPECT_EQ(list->textCursorAt({scan.back().first + 20, y}), -1);
    EXPECT_EQ(list->textCursorAt({list->viewport()->width() - 2, y}), -1);
    // A drag starting off the text selects nothing.
    drag(list, {scan.back().first + 20, y}, {scan.front().first, y});
    EXPECT_EQ(page->list()->selectedText(), "");
    // A double click takes the word under the pointer.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, pointOf(list, "m1", 9));
    EXPECT_EQ(page->list()->selectedText(), "wonderful");
}

TEST_F(TextSelectionTest, ADragSelectsPartOfATextOrCaptionAndCopyTakesThatPart) {
    Json picture = textFrom("bob", 2);
    picture["contentType"] = 102;
    picture.erase("textElem");
    picture["pictureElem"] = {{"sourcePicture", {{"url", ""}, {"width", 40}, {"height", 30}}}};
    picture["ex"] = R"({"caption":"look at this view"})";
    ChatPage* page = openWith(Json::array({textFrom("bob", 1, "hello wonderful world"), picture}));
    MessageList* list = page->list();
    QString changed;
    QObject::connect(list, &MessageList::textSelectionChanged, list, [&](const QString& t) { changed = t; });

    // From the "w" to past the line's end: the rest of the text.
    const QPoint w = pointOf(list, "m1", 6);
    ASSERT_NE(w.x(), -1);
    drag(list, w, {list->viewport()->width() - 2, w.y()});
    EXPECT_EQ(page->list()->selectedText(), "wonderful world");
    EXPECT_EQ(changed, "wonderful world");
    // Dragging back towards the start, below the bubble's top, selects backwards.
    drag(list, pointOf(list, "m1", 15), {w.x() - 1000, w.y() - 200});
    EXPECT_EQ(page->list()->selectedText(), "hello wonderful");

    // The copy key copies the selected part.
    QApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "hello wonderful");
    // So does the menu's copy of the selection; the whole-message copy stays whole.
    ImMessage m1 = page->messages()[0];
    await(page->frame()->menu()->run("copySel", m1));
    EXPECT_EQ(QApplication::clipboard()->text(), "hello wonderful");
    await(page->frame()->menu()->run("copy", m1));
    EXPECT_EQ(QApplication::clipboard()->text(), "hello wonderful world");

    // A secondary press (opening a menu) keeps the selection; a plain click ends it.
    const QPoint cap = pointOf(list, "m2", 5);
    ASSERT_NE(cap.x(), -1) << "a caption is selectable too";
    mouse(list->viewport(), QEvent::MouseButtonPress, cap, Qt::RightButton, Qt::RightButton);
    mouse(list->viewport(), QEvent::MouseButtonRelease, cap, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(page->list()->selectedText(), "hello wonderful");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cap);
    EXPECT_EQ(page->list()->selectedText(), "");

    drag(list, pointOf(list, "m2", 5), pointOf(list, "m2", 7));
    EXPECT_EQ(page->list()->selectedText(), "at");
    // Picking messages takes the pointer from the text: the selection ends.
    list->setPicking([](const QString&) { return false; });
    EXPECT_EQ(page->list()->selectedText(), "");
    EXPECT_EQ(list->textCursorAt(cap), -1);
}

TEST_F(TextSelectionTest, BurningMessagesOfferNoTextToSelect) {
    Json burning = textFrom("bob", 1, "gone soon");
    burning["ex"] = R"({"burn":30})";
    ChatPage* page = openWith(Json::array({burning, textFrom("bob", 2, "stays")}));
    EXPECT_TRUE(lineScan(page->list(), "m1").empty());
    EXPECT_FALSE(lineScan(page->list(), "m2").empty());
}

}  // namespace
}  // namespace fenk::test

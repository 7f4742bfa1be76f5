// Pictures of reactions for a look by eye: chips under bubbles with mine
// marked, the hover button beside a bubble, the reaction menu and the readers
// sheet, light and dark.
#include "chat_fixture.h"

#include "ui/chat/reactions/chat_reactions.h"
#include "ui/chat/reactions/hover_react.h"
#include "ui/chat/readers/readers_sheet.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QTest>

namespace fenk::test {
namespace {

using ui::Brightness;
using ui::chat::reactions::ChatReactions;
using ui::chat::reactions::HoverReact;

// Takes the pictures once per theme. The theme is shared by the whole process, so TearDown sets it
// back to light, and each change is run to the end of its animation on the test clock.
class ReactionShots : public ChatTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    void TearDown() override {
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatTest::TearDown();
    }
    void shot(const QString& name) {
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        // Each theme has its own file name, such as reactions_menu_dark.png, so neither run
        // replaces the other's pictures.
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/reactions_" + name + "_" + suffix + ".png"));
    }
};

TEST_P(ReactionShots, ChipsHoverButtonMenuAndReaders) {
    start();
    seedHistory(6);
    // The answer covers the looks wanted in the picture: several chips under m5 with mine marked,
    // a two-digit count, and single chips under m6 and m4.
    backend.server.replyJson(
        "POST", "/biz/msgs/reactions/query",
        {{"version", "v1"},
         {"reactions", {{"m5", {{"👍", 3}, {"❤️", 1}, {"😂", 12}}}, {"m6", {{"🔥", 1}}}, {"m4", {{"🎉", 2}}}}},
         {"mine", {{"m5", "👍"}}}});
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    auto* rx = ChatReactions::of(page);
    ASSERT_TRUE(waitUntil([&] { return rx->reactionsOf("m5") != nullptr; }));
    settle();

    // Hover bob's newest bubble (m5).
    auto* list = page->list();
    QWidget* vp = list->viewport();
    QPoint onBubble;
    // Scans from the bottom up and stops at the first point on m5's content. Row 0 is left out, so
    // a point that was found is never (0, 0), which QPoint::isNull() would take for not found.
    for (int y = vp->height() - 1; y > 0 && onBubble.isNull(); --y)
        for (int x = 0; x < vp->width(); x += 4) {
            QString key;
            if (list->hitAt({x, y}, &key).onContent && key == "m5") {
                onBubble = {x, y};
                break;
            }
        }
    ASSERT_FALSE(onBubble.isNull());
    QMouseEvent move(QEvent::MouseMove, onBubble, vp->mapToGlobal(onBubble), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The event goes straight to the viewport, so the result does not depend on where the real
    // pointer is.
    QCoreApplication::sendEvent(vp, &move);
    advance(HoverReact::kFadeMs);
    shot("chips_hover");

    // Index 4 is m5, because the messages run from m1 in order.
    ui::launch(page, rx->reactMenu(page->messages()[4], vp->mapToGlobal(onBubble)));
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<QWidget*>("reactionRow") != nullptr; }));
    shot("menu");
    QTest::keyClick(nav->findChild<QWidget*>("reactionRow"), Qt::Key_Escape);
    settle();

    // Bob's reading time is 3'600'000 ms, one hour, before now on the test clock. One unread
    // member comes as a record and the other as a bare id, so both forms are drawn.
    backend.server.replyJson("GET", "/biz/msgs/readers",
                             {{"read", {{{"userID", "bob"}, {"nickname", "Bob"}}}},
                              {"unread", {{{"userID", "carol"}, {"nickname", "Carol"}}, "dave"}},
                              {"readAt", {{"bob", Clock::I().nowMs() - 3'600'000}}}});
    ui::launch(page, ui::chat::readers::showReadersSheet(page, *im, "sg_g1", QString("g1"), 5));
    // The answer names three people, so waiting for more than three items keeps the picture from
    // being taken while the sheet is still filling.
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = nav->findChild<ui::chat::readers::ReadersSheet*>("readersSheet");
        return sheet && sheet->items().size() > 3;
    }));
    settle();
    shot("readers_group");
    // An empty value closes the sheet with no result.
    ui::closeModal(nav->findChild<QWidget*>("readersSheet"), std::any{});
    settle();
}

INSTANTIATE_TEST_SUITE_P(Appearances, ReactionShots, ::testing::Values(Brightness::Light, Brightness::Dark));

}  // namespace
}  // namespace fenk::test

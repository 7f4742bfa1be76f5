// Pictures of the message menu, the selection bar, the delete dialog and
// the forward picker, light and dark, for a look by eye.
#include "chat_fixture.h"

#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/menu/menu_card.h"
#include "ui/chat/menu/message_menu_hooks.h"
#include "ui/pickers/picker_sheet.h"
#include "ui/theme/theme_controller.h"

#include <QPushButton>

namespace fenk::test {
namespace {

using ui::Brightness;

// Runs its one test once per Brightness. The theme and the menu hooks are shared by the whole
// process, so SetUp sets the theme for the run and TearDown puts light mode and empty hooks back
// for the tests that follow.
class MenuShots : public ChatTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The theme change is animated on the test clock, so it is run to its end here and no
        // picture catches colours halfway between two themes.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    void TearDown() override {
        ui::chat::menu::messageMenuHooks() = {};
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatTest::TearDown();
    }
    void shot(const QString& name) {
        clock.clock.advance(ui::chat::menu::MenuCard::kOpenMs);  // the card's opening done
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        // The theme is part of the file name, so the two runs do not overwrite each other:
        // "overlay" gives menu_overlay_light.png and menu_overlay_dark.png.
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/menu_" + name + "_" + suffix + ".png"));
    }
    // Gives a copy of the message, or nullopt for an unknown id. The callers dereference the
    // result at once, so they ask only for ids that seedHistory(6) has put in the chat.
    static std::optional<ImMessage> byID(ChatPage* page, const std::string& id) {
        for (const auto& m : page->messages())
            if (m.clientMsgID() == id) return m;
        return std::nullopt;
    }
};

TEST_P(MenuShots, MenuSelectionDeleteAndPicker) {
    start();
    seedHistory(6);
    ChatPage* page = open(bobChat(), QSize(640, 620));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    auto& hooks = ui::chat::menu::messageMenuHooks();
    hooks.quickReactions = [] {
        return QStringList{"👍", "❤️", "😂", "😮", "😢", "🙏", "🔥", "👏", "🎉", "👌"};
    };
    // The hook does nothing, so the menu can offer its reactions while no request goes out.
    hooks.react = [](QWidget*, const ImMessage&, const QString&) {};
    hooks.myReaction = [](QWidget*, const ImMessage&) { return QStringLiteral("❤️"); };
    auto& menu = *page->frame()->menu();

    launch(page, menu._menu(*byID(page, "m4"), page->mapToGlobal(QPoint(300, 200))));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "message-menu-card") != nullptr; }));
    shot("overlay");
    ASSERT_TRUE(click(nav.get(), "message-menu-more"));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "message-menu-customize") != nullptr; }));
    shot("overlay_more");
    // The menu has to be gone before selection starts, or it would cover the next picture.
    pressKey(nav.get(), Qt::Key_Escape);
    settle();

    // Selection starts with m2 and m4 is added. The same two picks go to the delete dialog below
    // through pickedInOrder().
    menu._startSelect("m2");
    menu._togglePick("m4");
    shot("selection");

    launch(page, menu._askDelete(menu.pickedInOrder()));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "delete-both") != nullptr; }));
    shot("delete_dialog");
    ASSERT_TRUE(click(nav.get(), "delete-cancel"));
    menu._stopSelect();

    // Gives the picker three rows to draw: two one-to-one chats and a group.
    im->conversations.set({bobChat(), ImConversation(Json{{"conversationID", "si_alice_carol"},
                                                          {"conversationType", 1},
                                                          {"userID", "carol"},
                                                          {"showName", "Carol"}}),
                           ImConversation(Json{{"conversationID", "sg_g1"},
                                               {"conversationType", 3},
                                               {"groupID", "g1"},
                                               {"showName", "Weekend hikers"}})});
    launch(page, menu._forward(*byID(page, "m1")));
    // The sheet can be there before its rows are, so the wait is for both.
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = find<ui::pickers::PickerSheet>(nav.get(), "pickerSheet");
        return sheet && sheet->items();
    }));
    shot("forward_picker");
    pressKey(nav.get(), Qt::Key_Escape);
    settle();
}

INSTANTIATE_TEST_SUITE_P(Themes, MenuShots, ::testing::Values(Brightness::Light, Brightness::Dark));

}  // namespace
}  // namespace fenk::test

/*
 * Follows a key press from event to action. comboOf turns a key and its modifiers into text such
 * as "Mod+F", shortcutFor looks that text up in the bindings and gives a kind with a number, and
 * the label and JSON functions show and store the same texts. The tables use nullopt where no
 * combo or shortcut results.
 */
#include <gtest/gtest.h>

#include "desktop/shortcuts.h"
#include "support/printers.h"

namespace fenk::shortcuts {
namespace {

TEST(Shortcuts, ComboOfKeyEvents) {
    struct Case {
        int key;
        bool alt, ctrl, meta, shift;
        std::optional<QString> combo;
    };
    // Ctrl is written Mod and meta is written Win. The text keeps the order Mod, Win, Alt, Shift,
    // which differs from the order of the flags, as the row for 7 shows. A modifier alone gives no
    // combo, nor does a key without a name here, such as PageDown or F13.
    const std::vector<Case> cases = {
        {Qt::Key_Shift, false, false, false, true, std::nullopt},
        {Qt::Key_Control, false, true, false, false, std::nullopt},
        {Qt::Key_A, false, false, false, true, "Shift+A"},
        {Qt::Key_F5, true, true, false, true, "Mod+Alt+Shift+F5"},
        {Qt::Key_F, false, true, false, false, "Mod+F"},
        {Qt::Key_Up, true, false, false, false, "Alt+ArrowUp"},
        {Qt::Key_Comma, false, true, false, false, "Mod+,"},
        {Qt::Key_Escape, false, false, false, false, "Escape"},
        {Qt::Key_Return, false, false, false, false, "Enter"},
        {Qt::Key_QuoteLeft, false, false, true, false, "Win+`"},
        {Qt::Key_7, true, true, true, true, "Mod+Win+Alt+Shift+7"},
        {Qt::Key_PageDown, false, true, false, false, std::nullopt},
        {Qt::Key_F13, false, false, false, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comboOf(c.key, c.alt, c.ctrl, c.meta, c.shift), c.combo) << "key " << c.key;
}

TEST(Shortcuts, ResolvingCombos) {
    Bindings bindings = defaultBindings();
    // Makes a binding collide with the jump keys and at the same time leaves "Mod+," unbound.
    bindings[ShortcutAction::settings] = "Mod+1";
    struct Case {
        QString combo;
        std::optional<Shortcut> expected;
    };
    // A jump carries a zero-based index, so digits 1 to 9 give 0 to 8 and 0 gives nothing. A move
    // carries its direction, -1 for up and 1 for down.
    const std::vector<Case> cases = {
        {"Mod+1", Shortcut{ShortcutKind::jump, 0}},  // jump wins over a binding
        {"Mod+9", Shortcut{ShortcutKind::jump, 8}},
        {"Mod+0", std::nullopt},
        {"Mod+F", Shortcut{ShortcutKind::search, 0}},
        {"Alt+ArrowUp", Shortcut{ShortcutKind::move, -1}},
        {"Alt+ArrowDown", Shortcut{ShortcutKind::move, 1}},
        {"Escape", Shortcut{ShortcutKind::close, 0}},
        {"Mod+N", Shortcut{ShortcutKind::newChat, 0}},
        {"Mod+,", std::nullopt},  // rebound above
        {"Mod+Shift+F", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = shortcutFor(c.combo, bindings);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.combo.toStdString();
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << got->toString().toStdString();
        }
    }
    EXPECT_EQ((Shortcut{ShortcutKind::move, -1}).toString(), "Shortcut(move, -1)");
}

TEST(Shortcuts, LabelsAndStoredBindings) {
    EXPECT_EQ(comboLabel("Mod+,"), "Ctrl+,");
    EXPECT_EQ(comboLabel("Escape"), "Esc");
    EXPECT_EQ(comboLabel("Mod+Alt+ArrowUp"), "Ctrl+Alt+↑");

    // An empty stored combo does not unbind the action: search keeps its default.
    const Bindings fromText = bindingsFrom(QString(R"({"new":"Mod+K","search":""})"));
    EXPECT_EQ(fromText.at(ShortcutAction::newChat), "Mod+K");
    EXPECT_EQ(fromText.at(ShortcutAction::search), "Mod+F");
    // Text that is valid JSON but not an object falls back to the defaults just like text that
    // does not parse.
    for (const auto* bad : {"[1]", "not json", "null"})
        EXPECT_EQ(bindingsFrom(QString(bad)), defaultBindings()) << bad;
    EXPECT_EQ(bindingsFrom(std::nullopt), defaultBindings());

    // Compares the exact text, so the stored names and their order are fixed too.
    EXPECT_EQ(
        bindingsJson(defaultBindings()),
        R"({"search":"Mod+F","prev":"Alt+ArrowUp","next":"Alt+ArrowDown","close":"Escape","new":"Mod+N","settings":"Mod+,"})");
    EXPECT_EQ(bindingsFrom(bindingsJson(fromText)), fromText);
}

}  // namespace
}  // namespace fenk::shortcuts

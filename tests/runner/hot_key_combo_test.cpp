/*
 * Runs parseHotKey over a table of texts and compares the whole result, so a wrong modifier fails
 * a case as surely as a wrong key. Texts that give no usable combination must yield nullopt rather
 * than a partly filled one.
 */
#include "runner/hot_key_combo.h"

#include <gtest/gtest.h>

namespace fenk::runner {
namespace {

HotKeyCombo combo(bool ctrl, bool alt, bool shift, bool win, char ch, int f) {
    HotKeyCombo c;
    c.control = ctrl;
    c.alt = alt;
    c.shift = shift;
    c.win = win;
    c.character = ch;
    c.functionKey = f;
    return c;
}

TEST(HotKeyCombo, ParsesTheApplicationsCombinationText) {
    struct Case {
        const char* text;
        std::optional<HotKeyCombo> expected;
    };
    // Names and letters are matched by case, and Mod sets control. A letter alone is refused, yet
    // F9+A passes without a modifier. Function keys run from F1 to F12 with no leading zero.
    const std::vector<Case> cases{
        {"Alt+Shift+A", combo(false, true, true, false, 'A', 0)},
        {"Mod+Shift+S", combo(true, false, true, false, 'S', 0)},
        {"Ctrl+Win+7", combo(true, false, false, true, '7', 0)},
        {"F9", combo(false, false, false, false, 0, 9)},
        {"Ctrl+F12", combo(true, false, false, false, 0, 12)},
        {"Alt+F1+B", combo(false, true, false, false, 'B', 0)},       // a later key replaces
        {"F9+A", combo(false, false, false, false, 'A', 0)},          // an F-key token was seen
        {"Ctrl++Space+Q", combo(true, false, false, false, 'Q', 0)},  // unknown tokens ignored
        {"A", std::nullopt},
        {"Ctrl+Alt", std::nullopt},
        {"ctrl+a", std::nullopt},
        {"Ctrl+a", std::nullopt},
        {"Ctrl+F13", std::nullopt},
        {"Ctrl+F0", std::nullopt},
        {"Ctrl+F01", std::nullopt},
        {"+", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseHotKey(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace fenk::runner

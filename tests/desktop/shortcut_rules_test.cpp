// Which keys the shortcut settings accept for an in-app action and for the
// global screenshot key.
#include <gtest/gtest.h>

#include "desktop/shortcut_rules.h"
#include "services/i18n.h"
#include "support/printers.h"

namespace fenk::shortcuts {
namespace {

TEST(ShortcutRules, ConflictsAndReservedKeys) {
    const Bindings bindings = defaultBindings();
    const QString nth = i18n::t("app.me.shortcutSettingsPage.nthChat");
    struct Case {
        ShortcutAction action;
        QString combo;
        std::optional<QString> conflict;
    };
    const std::vector<Case> cases = {
        {ShortcutAction::next, "Alt+ArrowUp", actionLabels().value(ShortcutAction::prev)},
        {ShortcutAction::search, "Mod+3", nth},
        {ShortcutAction::settings, "Mod+9", nth},
        {ShortcutAction::settings, "Mod+0", std::nullopt},
        {ShortcutAction::search, "Mod+Shift+3", std::nullopt},
        {ShortcutAction::prev, "Alt+ArrowUp", std::nullopt},  // its own key again
        {ShortcutAction::close, "A", std::nullopt},            // a plain key is fine in the app
        {ShortcutAction::search, "Escape", actionLabels().value(ShortcutAction::close)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bindingConflict(c.action, c.combo, bindings), c.conflict) << c.combo.toStdString();
}

TEST(ShortcutRules, HotKeyNeedsAModifierOrAFunctionKey) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"F5", true}, {"F12", true}, {"F13", false}, {"F0", false}, {"A", false},
        {"Shift+A", true}, {"Alt+Shift+A", true}, {"Escape", false}, {"Win+`", true},
    };
    for (const auto& [combo, ok] : cases) EXPECT_EQ(hotKeyAcceptable(combo), ok) << combo.toStdString();
}

}  // namespace
}  // namespace fenk::shortcuts

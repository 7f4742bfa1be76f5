/*
 * Checks a combo, in the text form that comboOf builds, against the keys already taken and against
 * what a global hot key may be.
 */
#include "desktop/shortcut_rules.h"

#include "services/i18n.h"

#include <QRegularExpression>

namespace fenk::shortcuts {

bool isNthChatCombo(const QString& combo) {
    static const QRegularExpression nth(QStringLiteral("^Mod\\+[1-9]$"));
    return nth.match(combo).hasMatch();
}

std::optional<QString> bindingConflict(ShortcutAction action, const QString& combo, const Bindings& bindings) {
    // Other actions are checked before the digit rule, so their label wins when both apply; the
    // action's own current combo is no conflict.
    for (const auto& [other, held] : bindings)
        if (other != action && held == combo) return actionLabels().value(other);
    if (isNthChatCombo(combo)) return i18n::t(QStringLiteral("app.me.shortcutSettingsPage.nthChat"));
    return std::nullopt;
}

bool hotKeyAcceptable(const QString& combo) {
    static const QRegularExpression function(QStringLiteral("^F([1-9]|1[0-2])$"));
    // No key name contains a plus sign, so one in the combo means a modifier is present: "F12" and
    // "Alt+A" pass, "A" and "F13" do not.
    return combo.contains(QLatin1Char('+')) || function.match(combo).hasMatch();
}

}  // namespace fenk::shortcuts

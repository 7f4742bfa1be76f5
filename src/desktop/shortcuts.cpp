/*
 * Converts key presses to combo text and combo text to actions, labels and stored settings. A key
 * press goes through comboOf, whose text shortcutFor then compares with the bindings. Those start
 * as the defaults and are overlaid with saved JSON by bindingsFrom, the counterpart of
 * bindingsJson. Combos are compared as plain strings throughout, so defaults, saved values and
 * comboOf must spell keys and order modifiers alike.
 */
#include "desktop/shortcuts.h"

#include <QHash>
#include <QRegularExpression>

#include "services/i18n.h"
#include "util/json.h"

namespace fenk::shortcuts {
namespace {

// Return and the keypad's Enter share one name, so a binding on either works with both. Names end
// up in saved bindings; renaming one would stop those from matching.
const QHash<int, QString>& namedKeys() {
    static const QHash<int, QString> named = {
        {Qt::Key_Up, "ArrowUp"},
        {Qt::Key_Down, "ArrowDown"},
        {Qt::Key_Left, "ArrowLeft"},
        {Qt::Key_Right, "ArrowRight"},
        {Qt::Key_Escape, "Escape"},
        {Qt::Key_Space, "Space"},
        {Qt::Key_Return, "Enter"},
        {Qt::Key_Enter, "Enter"},
        {Qt::Key_Backspace, "Backspace"},
        {Qt::Key_Delete, "Delete"},
        {Qt::Key_Tab, "Tab"},
        {Qt::Key_Comma, ","},
        {Qt::Key_Period, "."},
        {Qt::Key_Slash, "/"},
        {Qt::Key_Semicolon, ";"},
        {Qt::Key_Apostrophe, "'"},
        {Qt::Key_BracketLeft, "["},
        {Qt::Key_BracketRight, "]"},
        {Qt::Key_Backslash, "\\"},
        {Qt::Key_Minus, "-"},
        {Qt::Key_Equal, "="},
        {Qt::Key_QuoteLeft, "`"},
    };
    return named;
}

std::optional<QString> keyName(int key) {
    if (auto it = namedKeys().find(key); it != namedKeys().end()) return *it;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar('A' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar('0' + (key - Qt::Key_0)));
    // The F keys are consecutive in Qt, so the number is the distance from F1 plus one: F5 gives 4
    // + 1.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return "F" + QString::number(key - Qt::Key_F1 + 1);
    return std::nullopt;  // modifiers alone and every other key
}

QString kindName(ShortcutKind k) {
    // Indexed by the enum's value, so the order must follow ShortcutKind exactly.
    static const char* names[] = {"search", "newChat", "settings", "jump", "move", "close"};
    return names[int(k)];
}

}  // namespace

QString Shortcut::toString() const {
    return QString("Shortcut(%1, %2)").arg(kindName(kind)).arg(arg);
}

const Bindings& defaultBindings() {
    static const Bindings defaults = {
        {ShortcutAction::search, "Mod+F"},       {ShortcutAction::prev, "Alt+ArrowUp"},
        {ShortcutAction::next, "Alt+ArrowDown"}, {ShortcutAction::close, "Escape"},
        {ShortcutAction::newChat, "Mod+N"},      {ShortcutAction::settings, "Mod+,"},
    };
    return defaults;
}

QString storedKey(ShortcutAction action) {
    // Indexed by the enum's value, in ShortcutAction's order. These texts are the keys of the
    // saved JSON and the tail of the translation keys, so changing one loses the user's saved
    // binding for that action.
    static const char* keys[] = {"search", "prev", "next", "close", "new", "settings"};
    return keys[int(action)];
}

QString labelKey(ShortcutAction action) {
    return "shortcuts.action." + storedKey(action);
}

std::optional<QString> comboOf(int key, bool alt, bool ctrl, bool meta, bool shift) {
    const auto name = keyName(key);
    if (!name) return std::nullopt;
    QStringList parts;
    // The order Mod, Win, Alt, Shift is fixed because matching is by text: Ctrl, Shift and K
    // always give "Mod+Shift+K", however they were pressed.
    if (ctrl) parts << "Mod";
    if (meta) parts << "Win";
    if (alt) parts << "Alt";
    if (shift) parts << "Shift";
    parts << *name;
    return parts.join('+');
}

std::optional<Shortcut> shortcutFor(const QString& combo, const Bindings& bindings) {
    // Digits are tried before the bindings, so no binding can override Mod with 1 to 9. The index
    // is zero-based: "Mod+3" gives jump with 2.
    static const QRegularExpression jump("^Mod\\+([1-9])$");
    if (const auto m = jump.match(combo); m.hasMatch())
        return Shortcut{ShortcutKind::jump, m.captured(1).toInt() - 1};
    // The map is ordered by action, so if two actions hold the same combo, the one declared first
    // in ShortcutAction wins.
    for (const auto& [action, bound] : bindings) {
        if (bound != combo) continue;
        switch (action) {
            case ShortcutAction::search:
                return Shortcut{ShortcutKind::search, 0};
            case ShortcutAction::prev:
                return Shortcut{ShortcutKind::move, -1};
            case ShortcutAction::next:
                return Shortcut{ShortcutKind::move, 1};
            case ShortcutAction::close:
                return Shortcut{ShortcutKind::close, 0};
            case ShortcutAction::newChat:
                return Shortcut{ShortcutKind::newChat, 0};
            case ShortcutAction::settings:
                return Shortcut{ShortcutKind::settings, 0};
        }
    }
    return std::nullopt;
}

QString comboLabel(const QString& combo) {
    static const QHash<QString, QString> symbols = {{"ArrowUp", "↑"},
                                                    {"ArrowDown", "↓"},
                                                    {"ArrowLeft", "←"},
                                                    {"ArrowRight", "→"},
                                                    {"Escape", "Esc"}};
    static const QHash<QString, QString> translated = {{"Space", "shortcuts.key.space"},
                                                       {"Enter", "shortcuts.key.enter"},
                                                       {"Backspace", "shortcuts.key.backspace"}};
    // Splitting at plus signs is unambiguous because no key name contains one. The last part is
    // the key and gets a symbol or translation; those before it are modifiers, so "Mod+ArrowUp" is
    // shown as "Ctrl+↑".
    const QStringList parts = combo.split('+');
    QStringList out;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (i + 1 < parts.size()) {
            out << (p == "Mod" ? QString("Ctrl") : p);
        } else if (symbols.contains(p)) {
            out << symbols[p];
        } else if (translated.contains(p)) {
            out << i18n::t(translated[p]);
        } else {
            out << p;
        }
    }
    return out.join('+');
}

QMap<ShortcutAction, QString> actionLabels() {
    QMap<ShortcutAction, QString> labels;
    // The default bindings serve as the list of actions here; an action missing from them would
    // get no label.
    for (const auto& [action, combo] : defaultBindings())
        labels[action] = i18n::t(labelKey(action));
    return labels;
}

QString bindingsJson(const Bindings& bindings) {
    Json obj = Json::object();
    for (const auto& [action, combo] : bindings) obj[sstr(storedKey(action))] = sstr(combo);
    return qstr(obj.dump());
}

Bindings bindingsFrom(const std::optional<QString>& text) {
    // Starting from the defaults means every action stays bound: entries that are absent, empty or
    // not strings keep their default, and unknown names in the text are ignored.
    Bindings result = defaultBindings();
    // The last argument turns parse exceptions off; malformed text comes back as a discarded
    // value, which the next line answers with the defaults.
    const Json doc = Json::parse(sstr(text.value_or("{}")), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return result;
    for (auto& [action, combo] : result) {
        const auto it = doc.find(sstr(storedKey(action)));
        if (it != doc.end() && it->is_string() && !it->get<std::string>().empty())
            combo = qstr(it->get<std::string>());
    }
    return result;
}

}  // namespace fenk::shortcuts

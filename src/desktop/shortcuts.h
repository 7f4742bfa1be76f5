#pragma once
// Keyboard shortcuts: the text form of a key combination ("Mod+Alt+ArrowUp"),
// key names and labels, default bindings and how a key press resolves.
#include <QMap>
#include <QString>
#include <Qt>

#include <map>
#include <optional>

namespace fenk::shortcuts {

enum class ShortcutAction { search, prev, next, close, newChat, settings };
enum class ShortcutKind { search, newChat, settings, jump, move, close };

struct Shortcut {
    ShortcutKind kind;
    int arg = 0;  // step for move, zero-based chat index for jump
    friend bool operator==(const Shortcut&, const Shortcut&) = default;
    QString toString() const;  // "Shortcut(kind, arg)"
};

using Bindings = std::map<ShortcutAction, QString>;  // ordered by action

const Bindings& defaultBindings();
QString storedKey(ShortcutAction action);  // "new" for newChat
QString labelKey(ShortcutAction action);   // "shortcuts.action.<stored key>"

// The combo of a key-down event; nullopt for keys without a name (modifiers alone too).
std::optional<QString> comboOf(int key, bool alt, bool ctrl, bool meta, bool shift);
std::optional<Shortcut> shortcutFor(const QString& combo, const Bindings& bindings);
QString comboLabel(const QString& combo);
// Translated labels, built on each call so they follow the language.
QMap<ShortcutAction, QString> actionLabels();

QString bindingsJson(const Bindings& bindings);
Bindings bindingsFrom(const std::optional<QString>& text);

}  // namespace fenk::shortcuts

#pragma once
// The user's arrangement of the message menu: which of the fifteen menu
// items open on the first page (at most six) and in which order, and the
// arrangement of a concrete menu by it.
#include "ui/chat/menu/menu_entry.h"
#include "util/json.h"

#include <QStringList>

#include <optional>

namespace fenk::ui::chat::menu {

class MenuLayout {
public:
    static constexpr int kMainMax = 6;

    MenuLayout();  // the default layout
    MenuLayout(QStringList main, QStringList more) : main_(std::move(main)), more_(std::move(more)) {}

    // Any JSON value: unknown, duplicate and missing items are repaired.
    static MenuLayout normalize(const Json& value);
    Json toJson() const;
    bool isDefault() const;

    const QStringList& main() const { return main_; }
    const QStringList& more() const { return more_; }

    // Nothing when the first page is full.
    std::optional<MenuLayout> toggle(const QString& id) const;
    std::optional<MenuLayout> place(const QString& id, bool toMain, std::optional<int> index = {}) const;
    std::optional<MenuLayout> shift(const QString& id, int delta) const;

    bool operator==(const MenuLayout&) const = default;

private:
    QStringList main_;
    QStringList more_;
};

size_t qHash(const MenuLayout& layout, size_t seed = 0);

namespace menu_prefs {

// The fifteen items in the reference order.
const QStringList& menuItems();
const QStringList& defaultMain();
const QStringList& defaultMore();
// The key itself when it is an item, its alias target, else nothing.
std::optional<QString> menuItemOf(const QString& key);
ArrangedMenu arrangeMenu(const MenuLayout& layout, const std::vector<MenuEntry>& entries);
// Empty or unreadable text gives nothing.
std::optional<MenuLayout> decodeMenuLayout(const QString& text);

}  // namespace menu_prefs

}  // namespace fenk::ui::chat::menu

/*
 * Holds the look of each menu action and the arithmetic for dragging one within the flat list.
 * Labels and icons come from one constant table searched by id. flatMenuRows() turns a layout into
 * rows with two headers, and reorderMenu() moves a row there and splits the rows back into a
 * layout, so both must agree on the header ids.
 */
#include "ui/settings/menu_settings_rules.h"

#include "services/i18n.h"

namespace fenk::ui::settings {

namespace {

struct MenuItemLook {
    const char* id;
    const char* labelKey;
    const char* icon;
};

// The icons are UTF-8 text and are read with fromUtf8(), while ids and label keys must stay
// Latin-1. The key is translated at each call, not stored as finished text.
const MenuItemLook kMenuItemLooks[] = {
    {"reply", "components.messageMenu.reply", "↩"},   {"mention", "components.messageMenu.mention", "@"},
    {"edit", "common.edit", "✎"},                    {"copy", "common.copy", "📋"},
    {"translate", "translate.action", "文"},          {"forward", "components.messageMenu.forward", "➦"},
    {"favorite", "components.messageMenu.favorite", "☆"}, {"addNote", "noteShare.addToNote", "✍"},
    {"pin", "chat.pin.pin", "📌"},                    {"readers", "components.messageMenu.readers", "✓"},
    {"select", "components.messageMenu.select", "◉"}, {"nudge", "components.messageMenu.nudge", "✉"},
    {"revoke", "components.messageMenu.revoke", "⤺"}, {"delete", "common.delete", "🗑"},
    {"report", "components.messageMenu.report", "⚑"},
};

const MenuItemLook* menuItemLookOf(const QString& id) {
    for (const MenuItemLook& look : kMenuItemLooks)
        if (id == QLatin1String(look.id)) return &look;
    return nullptr;
}

}  // namespace

// An id missing from the table is shown as its own label and gets no icon, so its row still
// appears.
QString menuItemLabel(const QString& id) {
    const MenuItemLook* look = menuItemLookOf(id);
    return look ? i18n::t(QString::fromLatin1(look->labelKey)) : id;
}

QString menuItemIcon(const QString& id) {
    const MenuItemLook* look = menuItemLookOf(id);
    return look ? QString::fromUtf8(look->icon) : QString();
}

bool menuItemDanger(const QString& id) {
    return id == QLatin1String("delete") || id == QLatin1String("report");
}

QStringList flatMenuRows(const chat::menu::MenuLayout& layout) {
    return QStringList{QStringLiteral("#main")} + layout.main() + QStringList{QStringLiteral("#more")} +
           layout.more();
}

std::optional<chat::menu::MenuLayout> reorderMenu(const chat::menu::MenuLayout& layout, int oldIndex,
                                                  int newIndex) {
    QStringList flat = flatMenuRows(layout);
    if (oldIndex < 0 || oldIndex >= flat.size()) return layout;
    const QString moved = flat.takeAt(oldIndex);
    // A header stays where it is. Returning the unchanged layout, not nothing, keeps the page from
    // saying that main is full.
    if (moved.startsWith(QLatin1Char('#'))) return layout;
    // newIndex counts rows before the removal, so a move down loses one. In #main, reply, copy,
    // #more, pin, delete, dragging 1 to 5 gives target 4: reply lands between pin and delete, and
    // main keeps copy.
    int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    // The lower bound of 1 keeps "#main" first; the upper bound appends at the end.
    target = std::clamp(target, 1, int(flat.size()));
    flat.insert(target, moved);
    const int split = flat.indexOf(QStringLiteral("#more"));
    const QStringList main = flat.mid(1, split - 1);
    const QStringList more = flat.mid(split + 1);
    // Only an id coming from more can be refused, so sorting within a full main still works.
    if (main.size() > chat::menu::MenuLayout::kMainMax && !layout.main().contains(moved)) return std::nullopt;
    return chat::menu::MenuLayout(main, more);
}

}  // namespace fenk::ui::settings

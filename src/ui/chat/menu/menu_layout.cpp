/*
 * Keeps the user's split of the menu items into a first page and a more group, and sorts a
 * concrete menu by it. Stored text is decoded and passes through normalize, which yields a layout
 * holding each known item once and no more than kMainMax on the first page. Edits go through
 * place, to which toggle and shift reduce; they return a new layout and leave the old one as it
 * was. arrangeMenu then maps the entries' keys to items and ranks them by the layout.
 */
#include "ui/chat/menu/menu_layout.h"
#include "api/reply_reader.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace fenk::ui::chat::menu {

namespace {

QStringList defaultOrderOfMenu() {
    return menu_prefs::defaultMain() + menu_prefs::defaultMore();
}

// A value that is not an array gives an empty list, and elements that are not strings are skipped.
QStringList menuLayoutStrings(const Json& value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const auto& v : value)
        if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    return out;
}

}  // namespace

MenuLayout::MenuLayout() : main_(menu_prefs::defaultMain()), more_(menu_prefs::defaultMore()) {}

// Repairs in three steps: keep the known ids in their stored order, insert the missing ones, then
// cut the first page to its limit. A value that is not an object gives the default layout.
MenuLayout MenuLayout::normalize(const Json& value) {
    if (!value.is_object()) return {};
    const QStringList& items = menu_prefs::menuItems();
    QSet<QString> seen;
    QStringList main, more;
    // Both walks share the seen set, so an id repeated in one list or named in both stays at its
    // first place, with main going first.
    auto walk = [&](const QStringList& from, QStringList& into) {
        for (const QString& id : from) {
            if (!items.contains(id) || seen.contains(id)) continue;
            seen.insert(id);
            into << id;
        }
    };
    walk(menuLayoutStrings(api::member(value, "main")), main);
    walk(menuLayoutStrings(api::member(value, "more")), more);
    const QStringList order = defaultOrderOfMenu();
    for (int i = 0; i < order.size(); ++i) {
        const QString& id = order[i];
        if (seen.contains(id)) continue;
        seen.insert(id);
        QStringList& target = menu_prefs::defaultMain().contains(id) ? main : more;
        int at = 0;
        // A missing item goes right after its nearest predecessor in the default order that is in
        // the same list, or to the front if there is none. From main "copy, reply", "forward"
        // finds "copy" at 0 and lands at 1, giving "copy, forward, reply".
        for (int j = i - 1; j >= 0; --j) {
            const int there = target.indexOf(order[j]);
            if (there >= 0) {
                at = there + 1;
                break;
            }
        }
        target.insert(at, id);
    }
    // The surplus moves to the head of the more group in its order: with seven on the first page,
    // the seventh becomes the first of more.
    if (main.size() > kMainMax) {
        more = main.mid(kMainMax) + more;
        main = main.first(kMainMax);
    }
    return {main, more};
}

Json MenuLayout::toJson() const {
    Json main = Json::array(), more = Json::array();
    for (const QString& id : main_) main.push_back(id.toStdString());
    for (const QString& id : more_) more.push_back(id.toStdString());
    return {{"main", main}, {"more", more}};
}

bool MenuLayout::isDefault() const {
    return *this == MenuLayout();
}

// Moves an item within its list or to the other one. An unknown id gives back the layout
// unchanged; nothing is returned only when an item from more would enter a full first page.
std::optional<MenuLayout> MenuLayout::place(const QString& id, bool toMain, std::optional<int> index) const {
    const bool inMain = main_.contains(id);
    if (!inMain && !more_.contains(id)) return *this;
    if (!inMain && toMain && main_.size() >= kMainMax) return std::nullopt;
    QStringList main = main_, more = more_;
    QStringList& target = toMain ? main : more;
    int at = index.value_or(int(target.size()));
    const int old = int(target.indexOf(id));
    if (old >= 0) {
        target.removeAt(old);
        // The index counts positions before the item is taken out. Moving "reply" from 0 to index
        // 2 in "reply, copy, forward" becomes 1 after removal and gives "copy, reply, forward".
        if (old < at) --at;
    }
    target.insert(std::clamp(at, 0, int(target.size())), id);
    if (old < 0) (toMain ? more : main).removeAll(id);
    return MenuLayout(main, more);
}

// An item leaving the first page goes to the head of more, one entering it to the end of main, so
// toggling twice may change the order.
std::optional<MenuLayout> MenuLayout::toggle(const QString& id) const {
    if (main_.contains(id)) return place(id, false, 0);
    return place(id, true);
}

// Stepping down from the end of main leads to the head of more, and stepping up from the head of
// more to the end of main, if there is room.
std::optional<MenuLayout> MenuLayout::shift(const QString& id, int delta) const {
    const bool inMain = main_.contains(id);
    const QStringList& list = inMain ? main_ : more_;
    const int old = int(list.indexOf(id));
    if (old < 0) return *this;
    if (inMain && old == main_.size() - 1 && delta > 0) return place(id, false, 0);
    if (!inMain && old == 0 && delta < 0) return place(id, true);
    const int to = old + delta;
    // Downward moves add 1 because place counts before removal: from 1 by +1, to is 2, place gets
    // 3 and reduces it to 2.
    if (to >= 0 && to < list.size()) return place(id, inMain, to + (delta > 0 ? 1 : 0));
    return *this;
}

size_t qHash(const MenuLayout& layout, size_t seed) {
    // One list's hash seeds the other's, so both lists and their order count, as they do in the
    // comparison.
    return ::qHash(layout.main(), ::qHash(layout.more(), seed));
}

namespace menu_prefs {

const QStringList& menuItems() {
    static const QStringList items = {"reply", "mention", "edit",  "copy",   "translate",
                                      "forward", "favorite", "addNote", "pin", "readers",
                                      "select", "nudge", "revoke", "delete", "report"};
    return items;
}

const QStringList& defaultMain() {
    static const QStringList main = {"reply", "copy", "forward", "edit", "revoke", "delete"};
    return main;
}

const QStringList& defaultMore() {
    static const QStringList more = {"mention", "translate", "favorite", "addNote", "pin",
                                     "readers", "select",    "nudge",    "report"};
    return more;
}

// Variants of an action share one item, so "copyImage" and "copySel" both take the place the user
// gave to "copy".
std::optional<QString> menuItemOf(const QString& key) {
    if (menuItems().contains(key)) return key;
    static const QHash<QString, QString> aliases = {{"copyImage", "copy"}, {"copySel", "copy"},
                                                    {"copyMedia", "copy"}, {"untranslate", "translate"},
                                                    {"unpin", "pin"}};
    const auto it = aliases.constFind(key);
    if (it != aliases.constEnd()) return *it;
    return std::nullopt;
}

ArrangedMenu arrangeMenu(const MenuLayout& layout, const std::vector<MenuEntry>& entries) {
    ArrangedMenu out;
    // A menu with a "profile" entry is not arranged by the layout: its entries keep their order on
    // a single page.
    if (std::any_of(entries.begin(), entries.end(), [](const MenuEntry& e) { return e.key == "profile"; })) {
        out.main = entries;
        return out;
    }
    const QStringList order = layout.main() + layout.more();
    // These keys are no layout items. They lead the first page in this order, whatever the order
    // of the entries, and do not count towards its limit.
    for (const char* leading : {"resend", "keep", "unkeep"})
        for (const MenuEntry& e : entries)
            if (e.key == QLatin1String(leading)) out.main.push_back(e);
    struct Ranked {
        qsizetype rank;
        const MenuEntry* entry;
        std::optional<QString> item;
    };
    std::vector<Ranked> rest;
    for (size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        if (e.key == "resend" || e.key == "keep" || e.key == "unkeep") continue;
        const auto item = menuItemOf(e.key);
        const qsizetype at = item ? order.indexOf(*item) : -1;
        // Entries without a place in the layout rank behind all that have one, in their given
        // order. With fifteen items placed at 0 to 14, an unknown entry at index 2 gets rank 17.
        rest.push_back({at >= 0 ? at : qsizetype(i) + order.size(), &e, item});
    }
    // Entries of the same item tie on rank, and the stable sort keeps them in the order given.
    std::stable_sort(rest.begin(), rest.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    QSet<QString> taken;
    for (const Ranked& r : rest) {
        // Just the first entry of an item enters the first page. If "copy" and "copyMedia" both
        // occur, the later one goes to the more group.
        if (r.item && layout.main().contains(*r.item) && !taken.contains(*r.item)) {
            taken.insert(*r.item);
            out.main.push_back(*r.entry);
        } else {
            out.more.push_back(*r.entry);
        }
    }
    // A second page needs at least two entries to hide and a menu clearly longer than the first
    // page: with six main items, eight entries or more. Otherwise the card shows both groups
    // together.
    out.hasMorePage = !out.main.empty() && out.more.size() >= 2 &&
                      qsizetype(entries.size()) > layout.main().size() + 1;
    return out;
}

std::optional<MenuLayout> decodeMenuLayout(const QString& text) {
    // A stored layout is a few hundred bytes; anything far larger is not one.
    if (text.isEmpty() || text.size() > 64 * 1024) return std::nullopt;
    const Json value = Json::parse(text.toStdString(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    // Valid JSON that is not an object, such as an empty array, gives the default layout and not
    // nothing.
    return MenuLayout::normalize(value);
}

}  // namespace menu_prefs

}  // namespace fenk::ui::chat::menu

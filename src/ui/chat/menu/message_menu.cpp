/*
 * Filters the menu's rows, works out the card's size and place, and shows the card as a modal
 * whose result is the user's choice. The geometry functions depend on nothing but their arguments
 * and the constants, so they need no widget. Showing goes from the global click to overlay
 * coordinates, then to the arranged card, then to the awaited answer.
 */
#include "ui/chat/menu/message_menu.h"

#include "im/kinds/im_message_rules.h"
#include "services/i18n.h"
#include "ui/chat/menu/menu_card.h"
#include "ui/chat/menu/menu_prefs.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"

#include <QSet>

#include <algorithm>

namespace fenk::ui::chat::menu::message_menu {

std::vector<MenuEntry> burnMenu(std::vector<MenuEntry> entries, const imsdk::ImMessage& message) {
    if (!burn::isBurn(message) && !burn::isOnce(message)) return entries;
    static const QSet<QString> barred = {"forward", "copy", "copySel", "copyMedia", "favorite",
                                         "reply",   "edit", "pin",     "addNote"};
    // Keys must match exactly: "pin" goes but "unpin" stays, so an already pinned message can
    // still be released.
    std::erase_if(entries, [](const MenuEntry& e) { return barred.contains(e.key); });
    return entries;
}

bool isDangerRow(const QString& key) {
    const auto item = menu_prefs::menuItemOf(key);
    return item && (*item == "delete" || *item == "report");
}

// Example: 6 main rows plus the more row, with 7 reactions, take 7 * 33 + 10 + 11 = 252, then two
// reaction lines and a divider add 75, giving 327 before the cap.
int cardHeight(const ArrangedMenu& arranged, bool morePageOpen, int reactions, int overlayHeight) {
    int rows = 0, dividers = 0;
    if (arranged.hasMorePage && !morePageOpen) {
        rows = int(arranged.main.size()) + 1;
        dividers = kDivider;
    } else {
        rows = int(arranged.main.size() + arranged.more.size());
        const int groups = int(!arranged.main.empty()) + int(!arranged.more.empty());
        dividers = groups > 1 ? (groups - 1) * kDivider : 0;
    }
    int h = rows * kRowHeight + 10 + dividers;
    if (reactions > 0) h += (reactions + kCellsPerRow - 1) / kCellsPerRow * kCellHeight + kDivider;
    if (arranged.hasMorePage && morePageOpen) h += kCustomizeHeight;
    return std::min(h, overlayHeight - 16);
}

QRect cardPlacement(QPoint at, QSize area, int height) {
    const int w = kCardWidth, W = area.width(), H = area.height();
    const bool left = at.x() + w + kEdge > W;
    const bool up = at.y() + height + kEdge > H;
    // The inner max keeps the upper bound from falling below kEdge, which std::clamp requires: a
    // 200 wide area gives 200 - 196 - 8 = -4, raised to 8.
    const int x = std::clamp(left ? at.x() - w : at.x(), kEdge, std::max(W - w - kEdge, kEdge));
    const int y = std::clamp(up ? at.y() - height : at.y(), kEdge, std::max(H - height - kEdge, kEdge));
    return {x, y, w, height};
}

QCoro::Task<std::optional<QString>> showMessageMenu(const QWidget* context, QPoint at, QStringList emojis,
                                                    std::vector<MenuEntry> entries, QString myEmoji) {
    // The layout in force when the menu opens stays while it is open.
    const MenuLayout layout = menu_prefs::messageMenuLayout().get();
    Overlay* overlay = context ? Overlay::of(context) : nullptr;
    if (!overlay) co_return std::nullopt;
    const QPoint local = overlay->mapFromGlobal(at);
    auto* card = new MenuCard(menu_prefs::arrangeMenu(layout, entries), std::move(emojis), std::move(myEmoji));
    card->setOverlayArea(local, overlay->size());
    ModalOptions options;
    // Read after setOverlayArea, which hands the card the click and the area its box depends on.
    options.anchor = card->cardBox().topLeft();
    auto choosing = showModal<QString>(context, ModalKind::Menu, card, options);
    co_return co_await std::move(choosing);
}

}  // namespace fenk::ui::chat::menu::message_menu

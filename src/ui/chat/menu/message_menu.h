#pragma once
// The chat's context menu: a small floating card at the pointer with a grid
// of quick reactions, the entries arranged by the user's layout (the first
// page with a more row, then every entry and the customize row) and a single
// answer: an entry's key, "react:" + emoji, "customize", or nothing.
#include "ui/chat/menu/menu_entry.h"

#include <qcoro/qcorotask.h>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <optional>

class QWidget;

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat::menu {

namespace message_menu {

constexpr int kCardWidth = 196;
constexpr int kRowHeight = 33;
constexpr int kCellHeight = 32;
constexpr int kCellsPerRow = 5;
constexpr int kDivider = 11;
constexpr int kCustomizeHeight = 28;
constexpr int kEdge = 8;

// at: global coordinates. Nothing when dismissed.
QCoro::Task<std::optional<QString>> showMessageMenu(const QWidget* context, QPoint at, QStringList emojis,
                                                    std::vector<MenuEntry> entries, QString myEmoji);

// Without the entries a burn-after-reading or view-once message must not offer.
std::vector<MenuEntry> burnMenu(std::vector<MenuEntry> entries, const imsdk::ImMessage& message);
bool isDangerRow(const QString& key);

// The card's height for what it shows, capped by the overlay's height.
int cardHeight(const ArrangedMenu& arranged, bool morePageOpen, int reactions, int overlayHeight);
// The card's box for a click at `at` in an overlay of `area`: it opens to the
// lower right and flips away from an edge it would cross.
QRect cardPlacement(QPoint at, QSize area, int height);

}  // namespace message_menu

}  // namespace fenk::ui::chat::menu

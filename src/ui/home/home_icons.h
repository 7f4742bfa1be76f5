#pragma once
// The home window's icons, drawn from paths so they follow the theme's
// colours at any size: the six tabs (outlined, or filled when selected) and
// the header actions.
#include <QColor>
#include <QRectF>

class QPainter;

namespace fenk::ui::home_icons {

enum class Icon { Chats, Contacts, Me, Moments, Square, Us, NewChat, AddFriend, NewGroup, Lock,
                  Announce, Update };

Icon forTab(int tab);
void paint(QPainter& p, const QRectF& box, Icon icon, const QColor& color, bool filled = false);

}  // namespace fenk::ui::home_icons

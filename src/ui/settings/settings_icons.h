#pragma once
// Line icons of the Me tab and the settings pages, painted from paths in the
// theme's colours so they follow a theme switch at any size.
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace fenk::ui::settings {

enum class SettingsIcon {
    swapArrows, sparkles, starOutline, openBook, padlock, heartOutline, shield, verifiedUser,
    bell, translate, chatBubble, weekColumns, supportAgent, info, nameBadge, atSign, mail,
    phone, camera, qrCode, edit, share, scan, update, globe, history, lightBulb, bug,
    manageAccounts, send, trash, plus, textLines, link, picture, videoCamera, document,
    microphone, mapPin, person, article, eye, keyboard, volume, palette, textSize, hand,
    block, group, timer, menu, download, sticker, vibrate, moon, check,
};

// Draws icon into box (a square) with a stroke of about a twelfth of its side.
void paintSettingsIcon(QPainter& p, SettingsIcon icon, const QRectF& box, const QColor& color);

// The icon as a QIcon (tool buttons, menus).
QIcon settingsQIcon(SettingsIcon icon, const QColor& color, int size = 20);

}  // namespace fenk::ui::settings

#pragma once
// The unread badge and the program icon, drawn with Qt where the platform has
// no overlay icons of its own (the window icon and the tray icon carry it).
#include <QIcon>
#include <QImage>
#include <QString>

namespace fenk::runner {

// "1"-"99", or "99+" above 99; empty below 1.
QString badgeText(int count);
// 32 x 32: a red disc (0xFFE53935) with the count in white bold type sized by
// its length (19, 15 or 11 px), on a transparent background.
QImage paintBadge(int count);
// The program icon, with the badge in its lower-right quarter when count >= 1.
QIcon programIcon(int count = 0);

}  // namespace fenk::runner

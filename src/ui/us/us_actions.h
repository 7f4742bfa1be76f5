#pragma once
// Moving chats into and out of the Us space and editing its groups: each
// action asks what it needs, changes the circle through the back end and
// shows a failure as the error toast (the screens follow the circle).
#include <qcoro/qcorotask.h>
#include <QPoint>
#include <QString>

#include <optional>
#include <utility>

class QWidget;

namespace fenk::circle {
struct CircleGroup;
}

namespace fenk::ui::us {

class UsSpace;

// Puts a chat into a circle group: the default group when there is none,
// else the group the user picks (leaving out its present one when moving).
QCoro::Task<> moveToUs(QWidget* context, UsSpace& space, QString conversationID, bool moving = false);
// (group id, name for a new group) or nothing.
QCoro::Task<std::optional<std::pair<QString, QString>>> pickGroup(QWidget* context, UsSpace& space,
                                                                   std::optional<QString> leaveOut);
// Picks a chat outside the space and moves it in.
QCoro::Task<> openUsAdd(QWidget* context, UsSpace& space);
// The menu of a chat row in the Us tab (only for chats in a circle group);
// at: the pointer in context's coordinates, or nothing for a sheet.
QCoro::Task<> rowMenu(QWidget* context, UsSpace& space, QString conversationID, std::optional<QPoint> at);
// "new", "rename" or "delete" of a group.
QCoro::Task<> groupAct(QWidget* context, UsSpace& space, QString action, std::optional<circle::CircleGroup> group);

}  // namespace fenk::ui::us

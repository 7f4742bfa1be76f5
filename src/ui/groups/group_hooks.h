#pragma once
// What the group pages need of other areas. Each is unset until its area
// lands; the pages then show nothing in its place (or do nothing on a tap).
#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace fenk::ui::groups {

struct GroupHooks {
    // Picking several friends: title, action label and the ids never offered;
    // the picked ids in order, nothing when dismissed.
    std::function<QCoro::Task<std::optional<QStringList>>(const QWidget* context, QString title, QString action,
                                                          QSet<QString> excluded)>
        pickFriends;
    // The channel information page shown in place of a group marked as a channel.
    std::function<QWidget*(const QString& groupID)> channelInfoPage;
    // The documents shared in a group.
    std::function<QWidget*(const QString& groupID)> groupNotesPage;
    // The switch that lets only admins start group calls.
    std::function<QWidget*(const QString& groupID)> groupCallAdminSwitch;
};

GroupHooks& groupHooks();

}  // namespace fenk::ui::groups

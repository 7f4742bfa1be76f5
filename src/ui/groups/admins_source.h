#pragma once
// Where the member and admin pages get their data: the group's admin list,
// member records and pages of members, and the admin changes. Groups use
// groupAdminsSource(); broadcast channels hand in their own (no muting there).
#include "api/records/group_admin.h"
#include "imsdk/im_types.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace fenk::ui::groups {

using Members = std::vector<imsdk::ImGroupMember>;

struct AdminsSource {
    bool isGroup = true;  // false for channels: members are never muted
    std::function<QCoro::Task<QList<GroupAdmin>>(QString groupID)> admins;
    std::function<QCoro::Task<Members>(QString groupID, QStringList userIDs)> info;
    // One page of at most kMembersPage; a non-empty query matches nicknames only.
    std::function<QCoro::Task<Members>(QString groupID, QString query, int offset)> members;
    std::function<QString()> me;
    std::function<QCoro::Task<>(QString groupID, QString userID, std::optional<AdminRights> rights, QString title)>
        put;
    std::function<QCoro::Task<>(QString groupID, QString userID)> remove;
};

constexpr int kMembersPage = 100;

// The groups' source: the IM core for members, the back end for admins.
AdminsSource groupAdminsSource();

}  // namespace fenk::ui::groups

#pragma once
// Group administrators as the back end keeps them: six rights, a title and
// who promoted them.
#include "util/json.h"

#include <QString>

namespace fenk {

struct AdminRights {
    bool changeInfo = false, deleteMessages = false, banUsers = false, inviteUsers = false,
         addAdmins = false, pinMessages = false;
    // A flag is true only when its value is the boolean true.
    static AdminRights fromJson(const Json& j);
    // The six booleans in their fixed order.
    Json toJson() const;
    bool operator==(const AdminRights&) const = default;
};

struct GroupAdmin {
    QString userID, title, promotedBy;
    qint64 roleLevel = 0;
    AdminRights rights;
    static GroupAdmin fromJson(const Json& j);
};

}  // namespace fenk

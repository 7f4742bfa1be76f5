/*
 * Converts group administrators from JSON, and their rights both ways; the key names in
 * AdminRights::fromJson() and toJson() must stay the same for the rights to survive a round trip.
 */
#include "api/records/group_admin.h"

#include "api/reply_reader.h"

namespace fenk {

AdminRights AdminRights::fromJson(const Json& j) {
    AdminRights r;
    r.changeInfo = api::flag(j, "changeInfo");
    r.deleteMessages = api::flag(j, "deleteMessages");
    r.banUsers = api::flag(j, "banUsers");
    r.inviteUsers = api::flag(j, "inviteUsers");
    r.addAdmins = api::flag(j, "addAdmins");
    r.pinMessages = api::flag(j, "pinMessages");
    return r;
}

Json AdminRights::toJson() const {
    return {{"changeInfo", changeInfo}, {"deleteMessages", deleteMessages},
            {"banUsers", banUsers},     {"inviteUsers", inviteUsers},
            {"addAdmins", addAdmins},   {"pinMessages", pinMessages}};
}

GroupAdmin GroupAdmin::fromJson(const Json& j) {
    GroupAdmin a;
    a.userID = api::str(j, "userID");
    a.title = api::str(j, "title");
    a.promotedBy = api::str(j, "promotedBy");
    a.roleLevel = api::integer(j, "roleLevel");
    // With no rights object there are no flags to read, so all six rights end as false.
    a.rights = AdminRights::fromJson(api::object(j, "rights"));
    return a;
}

}  // namespace fenk

/*
 * Looks up the name to show for a user, asking the friend list first and the public user info only
 * when that reply has no entry. A failed request or an empty name falls back to the user ID, so no
 * exception reaches the caller.
 */
#include "calls/call_peer_name.h"

#include "api/reply_reader.h"
#include "im/session/im.h"

#include <QPointer>

namespace fenk::calls::call_service {

QCoro::Task<QString> callPeerName(Im& im, QString userID) {
    QPointer<Im> alive(&im);
    try {
        const std::vector<std::string> ids{userID.toStdString()};
        auto asking = im.client().friendshipManager().getFriendsInfo(ids, false);
        const Json list = co_await std::move(asking);
        // Im may be destroyed during the wait, and the second request below would use it.
        if (!alive) co_return userID;
        if (list.is_array() && !list.empty()) {
            const Json& entry = list.front();
            // Cores give the friend entry flat or under "friendInfo".
            const Json& nested = api::member(entry, "friendInfo");
            const Json& f = nested.is_object() ? nested : entry;
            if (const QString remark = api::str(f, "remark"); !remark.isEmpty()) co_return remark;
            if (const QString nick = api::str(f, "nickname"); !nick.isEmpty()) co_return nick;
            // A friend without remark or nickname is shown by ID, with no second request.
            co_return userID;
        }
        auto users = im.client().userManager().getUsersInfo(ids);
        const auto found = co_await std::move(users);
        if (!alive) co_return userID;
        if (!found.empty() && !found.front().nickname().empty())
            co_return QString::fromStdString(found.front().nickname());
    } catch (...) {
    }
    co_return userID;
}

}  // namespace fenk::calls::call_service

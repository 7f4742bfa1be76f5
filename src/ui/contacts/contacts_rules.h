#pragma once
// The friend list of the contacts tab without a view: the display name, the
// A-Z order with "#" last, and loading every page of friends.
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace fenk::imsdk {
class FriendshipManager;
}

namespace fenk::contacts_tab {

constexpr int kFriendsPerPage = 500;

// The friend's user id: "userID", else "friendUserID" (records from the
// server carry only the latter).
QString friendUserID(const Json& friendRecord);
// remark when not empty, else nickname (also when empty), else the user id, else "".
QString friendName(const Json& friendRecord);
// What a contacts row shows of a friend: the two above and the face
// ("faceURL" when a text, else none), read in one walk over the record.
struct FriendShown {
    QString name, userID, faceURL;
};
FriendShown friendShown(const Json& friendRecord);
// The same three texts as the record holds them (UTF-8), with no QString
// made; nullopt when the name is a member of another kind shown as its JSON.
struct FriendShownUtf8 {
    std::string_view name, userID, faceURL;
};
std::optional<FriendShownUtf8> friendShownUtf8(const Json& friendRecord);
// Sorted by index letter (A to Z, "#" last), then by name.
void sortFriends(std::vector<Json>& friends);
// Every friend not on the blacklist, a page of 500 at a time.
QCoro::Task<std::vector<Json>> loadFriends(imsdk::FriendshipManager& manager);
// The blocked user of a blacklist entry: blockUserID, else userID (cores differ).
QString blockedUserID(const Json& blacklistEntry);
// Whether the blacklist names the user (by the same field as above).
bool blacklistHas(const Json& blacklist, const QString& userID);
// Friend requests newest first by createTime; a missing time counts as 0.
void sortRequests(std::vector<Json>& requests);
// A count badge of the contacts button: the count, "99+" above 99.
QString buttonBadge(int count);

}  // namespace fenk::contacts_tab

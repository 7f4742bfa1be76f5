#pragma once
// What a user's profile offers, from the facts loaded about the user: one
// place for the friend, stranger, hidden, blocked, bot, self and service cases.
#include <QString>

namespace fenk::profile_rules {

struct ProfileFacts {
    QString userID{};
    bool isMe = false, isFriend = false, blocked = false, hidden = false;
    bool isBot = false;
    QString botUsername{};
    QString remark{};
    bool presenceAllowed = true;  // the presence line's own rule for this id
    bool callsOn = true, nudgeOn = false;
};

struct ProfileShows {
    bool presence = false, botLabel = false, publicPairs = false, moments = false;
    bool nicknameLine = false;
    bool messageButton = false, messageEnabled = false, addFriend = false, addToChat = false;
    bool sharedMedia = false, calls = false, pairRow = false, pairEligible = false;
    bool nudge = false, setRemark = false, blockRow = false, unblockRow = false;
    bool deleteFriend = false, report = false;
    bool operator==(const ProfileShows&) const = default;
};

// The ids of the system's service accounts.
bool isServiceAccount(const QString& userID);
ProfileShows profileShows(const ProfileFacts& f);

}  // namespace fenk::profile_rules

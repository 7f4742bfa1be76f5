/*
 * Derives what a profile offers purely from the given facts, with no state or requests of its own.
 */
#include "ui/profile/profile_rules.h"

namespace fenk::profile_rules {

bool isServiceAccount(const QString& userID) {
    return userID == QLatin1String("fenkservice") || userID == QLatin1String("fenknotice");
}

ProfileShows profileShows(const ProfileFacts& f) {
    ProfileShows s;
    // Hiding works against strangers only: a friend still sees a hidden user.
    const bool visible = f.isFriend || !f.hidden;
    s.nicknameLine = !f.remark.isEmpty();
    s.publicPairs = !f.blocked && (f.isMe || visible);
    // On the own profile just the nickname line, public pairs and moments can be on; the rest
    // keeps its false default.
    if (f.isMe) {
        s.moments = true;
        return s;
    }
    s.presence = !f.isBot && visible && f.presenceAllowed;
    s.botLabel = f.isBot;
    s.messageButton = true;
    s.messageEnabled = !f.blocked;
    s.addFriend = !f.isFriend && !f.blocked && !f.hidden;
    s.addToChat = f.isBot && !f.botUsername.isEmpty() && !f.blocked;
    s.moments = !f.blocked && visible;
    s.sharedMedia = !f.blocked;
    s.calls = !f.blocked && f.isFriend && !f.isBot && f.callsOn;
    s.pairRow = !f.blocked;
    // Narrower than pairRow: a stranger who is not blocked gets the row but is not eligible.
    s.pairEligible = f.isFriend && !f.blocked && !f.isBot && !f.userID.isEmpty() && !isServiceAccount(f.userID);
    s.nudge = f.nudgeOn;
    s.setRemark = f.isFriend;
    s.blockRow = !f.blocked;
    s.unblockRow = f.blocked;
    s.deleteFriend = f.isFriend;
    s.report = true;
    return s;
}

}  // namespace fenk::profile_rules

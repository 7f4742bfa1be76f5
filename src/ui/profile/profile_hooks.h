#pragma once
// Parts of a user's profile that other areas bring: public pairs, moments,
// the pair row, call rows and shared media. Each is unset until its area
// lands, and then the profile shows nothing in its place.
#include <QString>

#include <functional>

class QWidget;

namespace fenk::ui::profile {

struct ProfileHooks {
    // The user's public pair relations; tapping one opens that peer.
    std::function<QWidget*(const QString& userID)> publicPairs;
    // The moments row (own profile) or section.
    std::function<QWidget*(const QString& userID, bool isFriend)> moments;
    // The mark after another user's name: the couple heart while the user and
    // they are a couple, following the pairs store.
    std::function<QWidget*(const QString& userID)> nameMark;
    // The pair row: an existing pair, an invitation, or (eligible) an invite.
    std::function<QWidget*(const QString& userID, const QString& name, bool eligible)> pairRow;
    // Voice, video and ringtone rows of a friend.
    std::function<QWidget*(const QString& userID)> callRows;
    // Opens the shared media of a one-to-one conversation.
    std::function<QWidget*(const QString& conversationID, const QString& peer)> sharedMediaPage;
};

ProfileHooks& profileHooks();

}  // namespace fenk::ui::profile

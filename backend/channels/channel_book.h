#pragma once
// The channel side of the relay's groups: what the server keeps of each
// broadcast channel in data "channels" (group id -> {"username", "public",
// "sign", "comments", "commentFold", "convertedSeq", "earlyMembers",
// "requests"}), and the
// reads every channel route shares. A channel is a group the server marked
// (group_rights::isChannel); its members are its subscribers.
#include "backend/http_types.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <unordered_map>

namespace fenk::backend {

class LocalServer;

class ChannelBook {
public:
    static constexpr int kDirectoryPage = 20;
    static constexpr int kMaxName = 64, kMaxIntro = 500, kMaxPage = 100, kMaxInvitees = 500;
    static constexpr int kPreviewPosts = 20;

    explicit ChannelBook(LocalServer& server) : server_(server) {}

    // A marked group that is not dismissed; null otherwise.
    const Json* channel(const QString& groupID) const;
    // The stored settings of a channel (an empty object when none).
    const Json& settings(const QString& groupID) const;
    // The settings to change (marked for the commit).
    Json& edit(const QString& groupID);
    // 100 owner, 60 admin, 20 subscriber, 0 not in it.
    static int roleOf(const Json& group, const QString& userID);
    bool isPublic(const QString& groupID) const;
    // Whether me may see the channel at all: public, or me subscribes.
    bool visibleTo(const Json& group, const QString& me) const;
    // The live channel whose user name is name (any case); empty when none.
    QString byUsername(const QString& name) const;
    // The user-name rule: 5 to 32 ASCII letters, digits or underscores.
    static bool validUsername(const QString& name);
    // Whether another live channel holds the name (any case).
    bool usernameTaken(const QString& name, const QString& exceptGroupID) const;
    // The directory's record of a channel for me.
    Json card(const Json& group, const QString& me) const;
    // The channel's settings and me's role ({"username", "public", ..., "role"}).
    Json info(const Json& group, const QString& me) const;
    // The member record of a user ({"userID", "nickname", "faceURL", "roleLevel", "joinTime"}).
    Json member(const Json& group, const QString& userID) const;
    // Live public channels whose name or user name holds q (lower case), after offset.
    Json directory(const QString& q, int offset, const QString& me) const;
    // The newest posts after the conversion seq, newest first.
    Json preview(const QString& groupID) const;
    // The seq up to which user may not read a conversation: a converted
    // channel's messages from before the conversion belong to the group's
    // members of that time; later subscribers read from the conversion on.
    // 0 for everything else.
    qint64 hiddenThrough(const QString& conversationID, const QString& user) const;

private:
    // Where each channel's settings sit in the "channels" object: a lookup
    // by name in it is a scan of every channel. Made again when the object
    // moved, grew or shrank, or a place no longer holds its channel.
    struct SettingsPlaces {
        const void* base = nullptr;
        size_t count = 0;
        std::unordered_map<std::string, size_t> at;
    };
    const Json* settingsOf(const std::string& groupID) const;

    LocalServer& server_;
    mutable SettingsPlaces places_;
};

}  // namespace fenk::backend

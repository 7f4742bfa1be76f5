#pragma once
// The core's behaviours while linked to a server: each asks the server first
// (which checks rights and tells the other users) and then applies what the
// server answered to the local store, raising the events a core raises.
// Everything here runs with the data lock held.
#include "imcore/core.h"

namespace fenk::imcore {

// Sends frame to the server with the data lock released and waits for the
// answer; an error outcome when refused or when the session ended meanwhile.
Outcome askServer(Core& core, const Json& frame);

// Brings a group to the server's state {"group", "members", "rev"}: stores
// it and raises joined/left/dismissed, member and info events for what
// changed. An older revision than the one stored is ignored.
void applyGroupState(Core& core, const Json& state);
// Stores a group join application and raises added/accepted/rejected.
void applyGroupApplication(Core& core, const Json& application);
// The server's answer to a friend request the signed-in user made.
void applyFriendAnswer(Core& core, const Json& request);
void applyFriendDeleted(Core& core, const std::string& userID);
// A user's public record (name, face) changed.
void applyUserInfo(Core& core, const Json& user);
void applyTyping(Core& core, const Json& frame);
// Everything the server's "sync" answered: users, friends, blacklist,
// requests, groups and their members, applications.
void applySync(Core& core, const Json& data);

// Uploads a file message's local files (reporting send progress) and puts
// the uploaded URLs into it; an error outcome when an upload fails.
Outcome uploadAttachments(Core& core, Json& message);

}  // namespace fenk::imcore

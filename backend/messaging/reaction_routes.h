#pragma once
// Emoji reactions on chat messages under "/biz/msgs": one reaction per member
// and message, set, moved or removed (an empty emoji), and the counts of a
// set of messages with a version token that answers "same" while nothing in
// the conversation changed. Only members are answered, and only about
// messages of their conversation. Kept in the program's data under
// "reactions" (conversation -> clientMsgID -> user -> emoji).
//   POST /biz/msgs/reaction {"conversationID", "clientMsgID", "seq", "emoji"}
//        -> {"reactions": {emoji: count}, "mine": emoji}
//   POST /biz/msgs/reactions/query {"conversationID", "clientMsgIDs", "version", "mine"}
//        -> {"same", "version", "reactions": {id: {emoji: count}}, "mine": {id: emoji}}
namespace fenk::backend {

class LocalServer;

namespace reaction_routes {

constexpr int kMaxQueryIDs = 200;
constexpr int kMaxEmojiBytes = 32;

void install(LocalServer& server);

}  // namespace reaction_routes
}  // namespace fenk::backend

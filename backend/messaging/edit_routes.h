#pragma once
// Message edits under "/biz" (the preference mirror is in settings_routes.h):
//   POST /biz/msgs/edit   {"conversationID", "seq", "text"}  -> {"editedAt"}
//        only the sender, only a text-like message or a caption (empty
//        removes it, at most 1024 code points, none on view-once media),
//        only within the configured edit window ("edit": {"enabled",
//        "minutes"}); the other members get the business notice "tavro.edit".
//   POST /biz/msgs/edits  {"conversationID", "clientMsgIDs"}  -> {"edits":
//        {clientMsgID: text}, "editedAt": {clientMsgID: ms}}  members only
namespace fenk::backend {

class LocalServer;

namespace edit_routes {

constexpr int kMaxEditText = 8000;      // UTF-16 units of an edited text
constexpr int kMaxCaption = 1024;       // code points of an edited caption
constexpr int kMaxEditIDs = 200;        // ids one edits query may ask about

void install(LocalServer& server);

}  // namespace edit_routes
}  // namespace fenk::backend

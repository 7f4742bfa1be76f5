#pragma once
// Translation under "/biz" with the program's own demo translator
// (demo_translator.h):
//   GET  /biz/me/translate   -> {"available", "lang", "mode", "auto", "draftLang",
//                               "draftSend", "draftButton"} of the caller
//   PUT  /biz/me/translate   {any of "lang", "mode", "draftLang", "draftSend",
//                             "draftButton"} merged in -> {}
//   PUT  /biz/me/translate/auto {"conversationID", "on"}  members only -> {}
//   POST /biz/msgs/translate {"conversationID", "target", "trigger", "items":
//        [{"clientMsgID", "seq"}]} members only, at most kMaxItems items ->
//        {"items": [{"clientMsgID", "status" ("ok", "skip", "busy", "missing"),
//          "text", "via"}]}; a message whose text holds "#busy" answers "busy"
//        to its first automatic request (a stand-in for a loaded engine)
//   POST /biz/msgs/translate/draft {"text", "target"} -> {"text", "via"}
//   POST /biz/msgs/translate/correct {"conversationID", "clientMsgID", "seq",
//        "target", "fix"} members only, fix 1..kMaxFix characters -> {}
namespace fenk::backend {

class LocalServer;

namespace translate_routes {

constexpr int kMaxItems = 50;
constexpr int kMaxText = 4000;
constexpr int kMaxFix = 200;

void install(LocalServer& server);

}  // namespace translate_routes
}  // namespace fenk::backend

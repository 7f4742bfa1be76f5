#pragma once
// Read reports and group read state under "/biz/msgs": the read report of a
// conversation, how many members read each of my messages, and who read one
// message. Only members of the conversation are answered.
//   POST /biz/msgs/read         {"conversationID"}          -> {}
//   POST /biz/msgs/read-counts  {"conversationID", "seqs"}  -> {"total", "counts": {seq: n}}
//   GET  /biz/msgs/readers?conversationID=&seq=            -> {"read", "unread", "readAt"}
namespace fenk::backend {

class LocalServer;

namespace read_routes {

// Seqs one read-count request may ask about.
constexpr int kMaxSeqs = 200;

void install(LocalServer& server);

}  // namespace read_routes
}  // namespace fenk::backend

#pragma once
// Inviting friends into a channel, and the owner's answers to the invitations
// its admins made (kept in the channel's settings under "requests":
// [{"id", "inviter", "invitee", "createdAt"}]). See channel_routes.h.
#include "backend/http_types.h"

namespace fenk::backend {

class ChannelBook;
class LocalServer;

namespace channel_invites {

HttpReply invite(LocalServer& server, ChannelBook& book, const Json& channel, const HttpRequest& r, const QString& me);
HttpReply requests(LocalServer& server, const ChannelBook& book, const Json& channel, const QString& me);
HttpReply resolve(LocalServer& server, ChannelBook& book, const QString& requestID, const QString& me, bool approve);

}  // namespace channel_invites
}  // namespace fenk::backend

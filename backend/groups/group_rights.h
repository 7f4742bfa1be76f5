#pragma once
// The rights checks the routes and the relay share, kept small and apart from
// data access: what a group's record, the bot table and the blacklists say a
// user may do. Every function reads the records it is handed; none stores.
#include "backend/http_types.h"

namespace fenk::backend::group_rights {

// Whether the group is a channel. The mark lives in the group's "ex" as
// {"channel": true}, written by the server only.
bool isChannel(const Json& group);
// The "ex" a client asked for, with the channel mark set as the server keeps
// it (marked or not): a client can neither make nor unmake a channel. Text
// without a "channel" key is kept as sent when nothing needs to change.
std::string exWithChannelMark(const std::string& clientEx, bool channel);
// Who may post into a channel: its owner and admins.
bool mayPostInChannel(int role);

// Whether userID is a bot whose owner switched groups off (data "bots").
bool botRefusesGroups(const Json& data, const QString& userID);
// The first of the users that is such a bot; empty when none.
QString firstGroupShyBot(const Json& data, const QStringList& users);

// Whether either user has the other on their blacklist (data "blacks").
bool blockedEitherWay(const Json& data, const QString& a, const QString& b);

}  // namespace fenk::backend::group_rights

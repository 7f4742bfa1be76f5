#pragma once
// Local files that this device attached to messages it sent. A message's
// local path is read only when it is listed here: a forwarded copy carries the
// original sender's paths, and a path that came in a message never names a
// file on this device to read or open. Whoever creates a media message from a
// local file notes it here.
#include <QString>

namespace fenk::media {

void noteSentPath(const QString& clientMsgID, const QString& path);
bool isSentPath(const QString& clientMsgID, const QString& path);
void forgetSentPaths();  // account switch, tests

}  // namespace fenk::media

#pragma once
// Who is friends with whom, read from data "friends" (a list of [a, b]
// pairs) through an index made once per state of the list: every visibility
// check asks, and a scan of the pairs per question cost milliseconds once
// there were many. The index is made again when the list is replaced or
// grows or shrinks (a friend added or removed), which every change does.
#include "util/json.h"

#include <QString>
#include <QStringList>

namespace fenk::backend::friend_index {

bool areFriends(const Json& data, const QString& a, const QString& b);
// Friends of user in the order the pairs were made.
QStringList friendsOf(const Json& data, const QString& user);

}  // namespace fenk::backend::friend_index

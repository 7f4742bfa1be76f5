#pragma once
// The feed's shared services as the running app keeps them.
#include "util/observable.h"

#include <QString>

#include <optional>

namespace fenk {
class Im;
}

namespace fenk::app {

// Feed analytics follow the signed-in account: a switch or sign-out drops
// what the previous account queued.
void installFeed(Im& im);
// The same over any user id (what installFeed does with Im's).
void followFeedAccount(Observable<std::optional<QString>>& userID, const QObject* context);

}  // namespace fenk::app

#include "app/feed_wiring.h"

#include "feed/feed_events.h"
#include "im/session/im.h"

namespace fenk::app {

void followFeedAccount(Observable<std::optional<QString>>& userID, const QObject* context) {
    userID.watch(context, [](const std::optional<QString>&) {
        // Nothing to do before anything used the analytics.
        if (auto* events = feed::FeedEvents::made()) events->accountChanged();
    });
}

void installFeed(Im& im) {
    followFeedAccount(im.userID, &im);
}

}  // namespace fenk::app

#include "ui/settings/settings_hooks.h"

#include "feed/feed_events.h"

namespace fenk::ui::settings {

SettingsHooks& settingsHooks() {
    static SettingsHooks hooks;
    return hooks;
}

bool& feedPersonalizedFlag() {
    // The analytics sender's own flag: what the switch shows is what it obeys.
    return feed::FeedEvents::I().personalized;
}

}  // namespace fenk::ui::settings

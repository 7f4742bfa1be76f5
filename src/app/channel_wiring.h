#pragma once
// The channel screens in the running app: the public directory's channel tab,
// the channel info page in place of a channel's group info, the chats area's
// channel look-up and new-channel page, the "channel" link page, the home
// window's new-channel button, and how a new subscription waits for its
// membership (the channel book of the social stores).
namespace fenk::social {
class SocialStores;
}

namespace fenk::app {

void wireChannelScreens(social::SocialStores& stores);

}  // namespace fenk::app

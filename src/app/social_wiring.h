#pragma once
// The social stores in the running app: the IM session's attach, detach and
// notice hooks, the chat list's couple and streak marks, the Us membership
// answers of the home window, the moments store's start, and the profile's
// public pairs line.
namespace fenk {
class Im;
}
namespace fenk::social {
class SocialStores;
}

namespace fenk::app {

// stores: the process's (SocialStores::I()) in the app; tests hand in their own.
void wireSocialStores(Im& im, social::SocialStores& stores);

}  // namespace fenk::app

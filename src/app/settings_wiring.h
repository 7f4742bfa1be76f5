#pragma once
// The settings pages' reach into other screens (blacklist, the message
// menu's "customize"), and what the running app takes from server-held
// settings at sign-in.
namespace fenk {
class Im;
}

namespace fenk::app {

void wireSettingsPages(Im& im);

}  // namespace fenk::app

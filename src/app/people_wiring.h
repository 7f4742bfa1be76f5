#pragma once
// The profile, friend request, blacklist and bot screens, registered with
// the contacts tab and with the links that name them.
namespace fenk::app {

void wirePeopleScreens();

}  // namespace fenk::app

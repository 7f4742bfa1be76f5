#pragma once
// The groups list, new group, joining and invitation screens, registered with
// the contacts tab, the new-chat menu and the links that name them.
namespace fenk::app {

void wireGroupsListScreens();

}  // namespace fenk::app

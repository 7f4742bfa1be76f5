#pragma once
// The member and admin pages' data for a channel: subscribers from the back
// end instead of the IM core, member details from the user records with the
// admin list's roles; admins as for groups.
#include "ui/groups/admins_source.h"

namespace fenk::ui::channel_ui {

groups::AdminsSource channelMembersSource();

}  // namespace fenk::ui::channel_ui

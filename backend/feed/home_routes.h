#pragma once
// What the home window asks of the back end: the user's tab bar layout
// ("/biz/tab-prefs", per user), the current announcement
// ("/biz/announcements/current", from the state's "announcement"), and the
// update manifest of the update host ("/updates/<platform>/latest.json",
// served from a file named by a setting; 404 without one).
#include <QString>

namespace fenk::backend {

class LocalServer;

void installHomeRoutes(LocalServer& server);

}  // namespace fenk::backend

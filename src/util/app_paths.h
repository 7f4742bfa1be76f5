#pragma once
// Where the app keeps its files. FENK_PROFILE_DIR (environment) moves the whole
// profile elsewhere, so two instances can run side by side and tests stay apart
// from the user's own data.
#include <QString>

namespace fenk::paths {

// Application-support folder: IM core data, per-user cache, private files.
QString appDataDir();
// Private temporary folder (media and video caches, downloads); per user, never shared.
QString tempDir();
// Preferences file.
QString settingsFile();

}  // namespace fenk::paths

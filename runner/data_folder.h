#pragma once
// The runner's own folder ("Fenk") under the platform's local application data
// folder; inside FENK_PROFILE_DIR when that is set, so tests and side-by-side
// profiles stay apart. Empty when the platform folder cannot be found.
#include <filesystem>

namespace fenk::runner {
std::filesystem::path runnerDataFolder();
}

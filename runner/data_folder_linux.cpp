/*
 * Tries FENK_PROFILE_DIR, XDG_DATA_HOME and HOME in that order; a variable set to an empty text
 * counts as unset, and with none left the path is empty.
 */
#include "runner/data_folder.h"

#include <cstdlib>

namespace fenk::runner {

std::filesystem::path runnerDataFolder() {
    namespace fs = std::filesystem;
    if (const char* profile = std::getenv("FENK_PROFILE_DIR"); profile && *profile)
        return fs::path(profile) / "Fenk";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "Fenk";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "Fenk";
    return {};
}

}  // namespace fenk::runner

/*
 * Takes the profile variable if it has a value, else asks the shell for the local application data
 * folder.
 */
#include "runner/data_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

namespace fenk::runner {

std::filesystem::path runnerDataFolder() {
    namespace fs = std::filesystem;
    if (const wchar_t* profile = _wgetenv(L"FENK_PROFILE_DIR"); profile && *profile)
        return fs::path(profile) / L"Fenk";
    PWSTR local = nullptr;
    fs::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)))
        result = fs::path(local) / L"Fenk";
    // Needed after a failed call too; null is accepted.
    CoTaskMemFree(local);
    return result;
}

}  // namespace fenk::runner

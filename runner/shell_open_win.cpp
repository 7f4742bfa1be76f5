/*
 * Widens the UTF-8 target and gives it to the Windows shell's "open" verb.
 */
#include "runner/shell_open.h"

#include "runner/window_hook_win.h"

#include <windows.h>

#include <shellapi.h>

namespace fenk::runner {

void openWithShell(const std::string& target) {
    ShellExecuteW(nullptr, L"open", wideFromUtf8(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace fenk::runner

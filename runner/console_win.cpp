/*
 * Uses the parent's console if there is one, else opens a new console, but only under a debugger.
 */
#include "runner/console.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

namespace fenk::runner {
namespace {

void reopenOnConsole(FILE* stream, int fd) {
    // If the reopen fails, fd becomes a duplicate of stdout's descriptor.
    if (!freopen("CONOUT$", "w", stream)) _dup2(_fileno(stdout), fd);
}

}  // namespace

bool Console::Attach() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) return true;
    if (!IsDebuggerPresent() || !AllocConsole()) return false;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio();
    return true;
}

}  // namespace fenk::runner

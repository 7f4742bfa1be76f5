/*
 * Standard error counts as a console when it is a terminal.
 */
#include "runner/console.h"

#include <unistd.h>

namespace fenk::runner {
bool Console::Attach() {
    return isatty(STDERR_FILENO) == 1;
}
}  // namespace fenk::runner

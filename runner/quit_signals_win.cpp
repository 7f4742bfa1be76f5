// Windows ends a GUI program through its window messages (WM_CLOSE,
// WM_ENDSESSION), which the host window already answers.
#include "runner/quit_signals.h"

namespace fenk::runner {

void QuitSignals::Install() {}

}  // namespace fenk::runner

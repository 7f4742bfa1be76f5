#pragma once
// Hands a URI, file path or protocol link to the desktop to open with the
// user's chosen program. The outcome is not reported.
#include <string>

namespace fenk::runner {
void openWithShell(const std::string& target);
}

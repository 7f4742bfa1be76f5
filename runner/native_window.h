#pragma once
// The main window as the platform knows it (an HWND on Windows, an X window
// id elsewhere). Kept as a plain integer so service headers stay free of Qt
// and of <windows.h>.
#include <cstdint>

namespace fenk::runner {
using NativeWindow = std::uintptr_t;
}

#pragma once
// Result texts of the sync C functions, in the allocator the caller frees them
// with: CoTaskMemFree on Windows, free() elsewhere. Kept free of Qt so the
// Windows form gets a compile check with the cross compiler.
#include <string>

namespace fenk::imcore {

// A heap copy of text with its terminating zero; null when memory runs out.
char* coreResultText(const std::string& text);

}  // namespace fenk::imcore

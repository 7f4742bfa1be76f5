/*
 * Hands a C++ string over as a C buffer the caller owns; the extra byte is the terminator, so
 * empty text still yields one byte.
 */
#include "imcore/core_text.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <objbase.h>
#endif

namespace fenk::imcore {

char* coreResultText(const std::string& text) {
#ifdef _WIN32
    auto* p = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
#else
    auto* p = static_cast<char*>(std::malloc(text.size() + 1));
#endif
    if (p) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

}  // namespace fenk::imcore

#pragma once
// Pictures and file lists on the system clipboard. Pictures travel to and from
// the application as PNG bytes, files as UTF-8 paths; other programs get the
// platform's own formats. Failures give empty results or false.
#include "runner/native_window.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::runner {

class Clipboard {
public:
    // PNG bytes of the clipboard's picture ("PNG" unchanged when offered).
    static std::string ReadPng();
    // Places an encoded picture both as a bitmap and as PNG (the bytes as given).
    static bool WriteImage(NativeWindow owner, std::string_view encoded);
    // Paths of the clipboard's file list, in order.
    static std::vector<std::string> ReadFiles();
    // Places the paths as a file list to be copied (not moved); false for none.
    static bool WriteFiles(NativeWindow owner, const std::vector<std::string>& paths);
    // Changes whenever any program changes the clipboard; grows over time.
    static std::int64_t sequenceNumber();
};

}  // namespace fenk::runner

#pragma once
// The application's hot-key text ("Alt+Shift+A", "Mod+F9", ...): tokens
// joined by "+", case-sensitive. Unknown tokens are ignored.
#include <optional>
#include <string_view>

namespace fenk::runner {

struct HotKeyCombo {
    bool control = false;  // "Mod" or "Ctrl"
    bool alt = false;
    bool shift = false;
    bool win = false;
    char character = 0;   // 'A'-'Z' or '0'-'9' when the key is a character key
    int functionKey = 0;  // 1-12 when the key is F1-F12

    bool operator==(const HotKeyCombo&) const = default;
};

// The combination to register, or nothing when it names no key, or names no
// modifier while no function-key token appeared. An empty text is not parsed
// here: it means "clear the hot key".
std::optional<HotKeyCombo> parseHotKey(std::string_view text);

}  // namespace fenk::runner

/*
 * Splits hot-key text at each "+" and collects modifier flags and one key from left to right.
 * Modifiers add up, while a later key token replaces an earlier one, so character and functionKey
 * are never both set. Whether the result is usable is judged after the last token.
 */
#include "runner/hot_key_combo.h"

namespace fenk::runner {
namespace {

// 1-12 for "F1" to "F12", else 0.
int functionKeyNumber(std::string_view token) {
    // F0 and F01 fail on the zero here; F13 passes and fails on the limit below.
    if (token.size() < 2 || token.size() > 3 || token[0] != 'F' || token[1] == '0') return 0;
    int n = 0;
    for (char c : token.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= 12 ? n : 0;
}

}  // namespace

std::optional<HotKeyCombo> parseHotKey(std::string_view text) {
    HotKeyCombo combo;
    bool functionTokenSeen = false;
    std::size_t start = 0;
    // The <= lets an empty text or a trailing "+" give one empty token, which matches nothing;
    // start then passes the size and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('+', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view token = text.substr(start, end - start);
        start = end + 1;

        if (token == "Mod" || token == "Ctrl")
            combo.control = true;
        else if (token == "Alt")
            combo.alt = true;
        else if (token == "Shift")
            combo.shift = true;
        else if (token == "Win")
            combo.win = true;
        else if (token.size() == 1 &&
                 ((token[0] >= 'A' && token[0] <= 'Z') || (token[0] >= '0' && token[0] <= '9'))) {
            combo.character = token[0];
            combo.functionKey = 0;
        } else if (const int f = functionKeyNumber(token)) {
            combo.functionKey = f;
            combo.character = 0;
            functionTokenSeen = true;
        }
    }
    const bool hasKey = combo.character != 0 || combo.functionKey != 0;
    const bool hasModifier = combo.control || combo.alt || combo.shift || combo.win;
    if (!hasKey || (!hasModifier && !functionTokenSeen)) return std::nullopt;
    return combo;
}

}  // namespace fenk::runner

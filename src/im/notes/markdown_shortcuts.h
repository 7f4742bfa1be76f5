#pragma once
// Which markdown-like sequence the last typed character completed, read from
// the line's text up to and including that character: "# " and friends at the
// start of a line, "```" and "---", and **bold**, ~~strike~~, `code` and
// *italic* ending at the caret.
#include <QString>

#include <optional>

namespace fenk::notes {

enum class MdBlock { h1, h2, h3, bullet, ordered, todo, quote, code, divider };

struct BlockShortcut {
    MdBlock block = MdBlock::h1;
    int length = 0;  // characters at the line's start that form the sequence
    bool operator==(const BlockShortcut&) const = default;
};

struct InlineShortcut {
    QString kind{};  // "bold", "strike", "code" or "italic"
    int start = 0;   // where the sequence begins in the line text
    int end = 0;     // where it ends (exclusive)
    int marker = 0;  // the marker's length on each side
    bool operator==(const InlineShortcut&) const = default;
};

std::optional<BlockShortcut> matchBlockShortcut(const QString& line, QChar typed);
std::optional<InlineShortcut> matchInlineShortcut(const QString& line, QChar typed);

}  // namespace fenk::notes

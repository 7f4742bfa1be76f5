/*
 * Tests the text of a line against fixed markdown patterns and reports which sequence has just
 * been closed. A block sequence must be the whole text passed in, while an inline one need only
 * end it. Neither matcher edits the text, so the caller applies the result using the returned
 * lengths and positions.
 */
#include "im/notes/markdown_shortcuts.h"

#include <QRegularExpression>

namespace fenk::notes {

std::optional<BlockShortcut> matchBlockShortcut(const QString& line, QChar typed) {
    if (typed == QLatin1Char(' ') && line.endsWith(QLatin1Char(' '))) {
        static const std::pair<QRegularExpression, MdBlock> blocks[] = {
            {QRegularExpression(QStringLiteral("^#$")), MdBlock::h1},
            {QRegularExpression(QStringLiteral("^##$")), MdBlock::h2},
            {QRegularExpression(QStringLiteral("^###$")), MdBlock::h3},
            {QRegularExpression(QStringLiteral("^[-*]$")), MdBlock::bullet},
            {QRegularExpression(QStringLiteral("^\\d{1,3}\\.$")), MdBlock::ordered},
            {QRegularExpression(QStringLiteral("^\\[ ?\\]$")), MdBlock::todo},
            {QRegularExpression(QStringLiteral("^>$")), MdBlock::quote},
        };
        // The patterns see the marker without its space, but the returned length counts it: "## "
        // gives h2 with length 3.
        const QString before = line.chopped(1);
        for (const auto& [re, block] : blocks)
            if (re.match(before).hasMatch()) return BlockShortcut{block, int(line.size())};
        return std::nullopt;
    }
    if (typed == QLatin1Char('`') && line == QLatin1String("```")) return BlockShortcut{MdBlock::code, 3};
    if (typed == QLatin1Char('-') && line == QLatin1String("---")) return BlockShortcut{MdBlock::divider, 3};
    return std::nullopt;
}

std::optional<InlineShortcut> matchInlineShortcut(const QString& line, QChar typed) {
    if (typed != QLatin1Char('*') && typed != QLatin1Char('~') && typed != QLatin1Char('`')) return std::nullopt;
    const auto opts = QRegularExpression::UseUnicodePropertiesOption;
    // Content may not begin or end with whitespace or contain the marker's character. The
    // look-behinds keep "**a*" from passing as italic before its second closing star, and "2*3*"
    // stays plain because a word character precedes the star.
    static const struct {
        QRegularExpression re;
        const char* kind;
        int marker;
    } patterns[] = {
        {QRegularExpression(QStringLiteral("\\*\\*([^*\\s](?:[^*]*[^*\\s])?)\\*\\*$"), opts), "bold", 2},
        {QRegularExpression(QStringLiteral("~~([^~\\s](?:[^~]*[^~\\s])?)~~$"), opts), "strike", 2},
        {QRegularExpression(QStringLiteral("(?<!`)`([^`\\s](?:[^`]*[^`\\s])?)`$"), opts), "code", 1},
        {QRegularExpression(QStringLiteral("(?<![*\\w])\\*([^*\\s](?:[^*]*[^*\\s])?)\\*$"), opts), "italic", 1},
    };
    for (const auto& p : patterns) {
        const auto m = p.re.match(line);
        // Group 0 includes the markers: "say **hi**" gives start 4, end 10 and marker 2, so the
        // inner text spans 6 to 8.
        if (m.hasMatch())
            return InlineShortcut{QString::fromLatin1(p.kind), int(m.capturedStart(0)), int(m.capturedEnd(0)), p.marker};
    }
    return std::nullopt;
}

}  // namespace fenk::notes

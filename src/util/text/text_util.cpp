/*
 * Cuts long texts, finds index letters and handles "@" mentions, all on UTF-16 QStrings. A name's
 * letter is worked out as a plain character, through the pinyin table when it is not a Latin
 * letter, and only then turned into a shared string. insertMention writes the "@name " form that
 * parseAt later finds by comparing the text after each "@" with the known names.
 */
#include "util/text/text_util.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace fenk::text_util {

qsizetype safeCut(const QString& text, qsizetype at) {
    if (at <= 0) return 0;
    if (at >= text.size()) return text.size();
    // Steps back only between the two halves of a pair: in "a😀" (three units) a cut at 2 becomes
    // 1. A lone surrogate is left as it is.
    return text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate() ? at - 1 : at;
}

QString headOf(const QString& text, int maxUnits) {
    if (text.size() <= maxUnits) return text;
    // The ellipsis comes on top of maxUnits, so a cut text can be maxUnits + 1 units long.
    return text.left(safeCut(text, std::max(0, maxUnits))) + QChar(0x2026);
}

namespace {

// The index letters A to Z, made once and shared: a long list asks for the
// letter of every name, and making it anew each time was an allocation per row.
QString sharedLetter(char16_t letter) {
    static const std::array<QString, 26> letters = [] {
        std::array<QString, 26> all;
        for (int i = 0; i < 26; ++i) all[size_t(i)] = QString(QChar(char16_t(u'A' + i)));
        return all;
    }();
    if (letter == u'#') return QStringLiteral("#");
    // The range check guards the array index; a character outside A to Z gets a string of its own.
    return letter >= u'A' && letter <= u'Z' ? letters[size_t(letter - u'A')] : QString(QChar(letter));
}

}  // namespace

char16_t initialLetterOf(const QString& name) {
    // The first code point of the name without the white space around it,
    // found in place rather than in a trimmed copy.
    qsizetype begin = 0, end = name.size();
    while (begin < end && name.at(begin).isSpace()) ++begin;
    while (end > begin && name.at(end - 1).isSpace()) --end;
    if (begin == end) return u'#';
    const QChar first = name.at(begin);
    // A high surrogate that ends the name has no partner to read, so it is looked up by its own
    // value and falls to "#".
    const char32_t cp = first.isHighSurrogate() && end - begin > 1
                            ? QChar::surrogateToUcs4(first, name.at(begin + 1))
                            : char32_t(first.unicode());
    if (cp >= 'a' && cp <= 'z') return char16_t(cp - 'a' + 'A');
    if (cp >= 'A' && cp <= 'Z') return char16_t(cp);
    const auto& table = gb2312Pinyin();
    auto it = table.constFind(cp);
    return it != table.constEnd() ? it->unicode() : u'#';
}

QString initialLetter(const QString& name) {
    return sharedLetter(initialLetterOf(name));
}

std::pair<QString, int> insertMention(const QString& text, int cursor, const QString& name) {
    // A cursor outside the text means the end.
    if (cursor < 0 || cursor > text.size()) cursor = int(text.size());
    const QString before = text.left(cursor);
    static const QRegularExpression endsWithSpace(QStringLiteral("\\s$"));
    const bool space = !before.isEmpty() && !endsWithSpace.match(before).hasMatch();
    const QString run = (space ? QStringLiteral(" ") : QString()) + '@' + name + ' ';
    // "hi" with the cursor at 2 and "Ann" gives "hi @Ann " and cursor 8, just behind the added
    // space.
    return {before + run + text.mid(cursor), int(before.size() + run.size())};
}

QStringList parseAt(const QString& text, const std::vector<std::pair<QString, QString>>& names,
                    bool allowAll, const QString& everyone) {
    std::vector<std::pair<QString, QString>> byLength;
    // An empty name would match after every "@".
    for (const auto& e : names)
        if (!e.second.isEmpty()) byLength.push_back(e);
    // Longest first, so "@Anna" finds Anna and not Ann. The stable sort lets the earlier entry win
    // among equal names.
    std::stable_sort(byLength.begin(), byLength.end(), [](const auto& a, const auto& b) {
        return a.second.size() > b.second.size();
    });
    const QString everyoneZh = QStringLiteral("所有人");
    QStringList out;
    for (qsizetype at = text.indexOf('@'); at >= 0; at = text.indexOf('@', at + 1)) {
        const QStringView after = QStringView(text).mid(at + 1);
        // Tested before the names, so the everyone word wins over a member whose name begins with
        // it. Without allowAll the word is looked up like any other name.
        if (allowAll &&
            ((!everyone.isEmpty() && after.startsWith(everyone)) || after.startsWith(everyoneZh))) {
            if (!out.contains(kAtAllTag)) out << kAtAllTag;
            continue;
        }
        for (const auto& [id, name] : byLength) {
            if (after.startsWith(name)) {
                if (!out.contains(id)) out << id;
                break;
            }
        }
    }
    return out;
}

}  // namespace fenk::text_util

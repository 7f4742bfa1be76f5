#include "util/text/text_util.h"

#include <QRegularExpression>
#include <algorithm>

namespace fenk::text_util {

qsizetype safeCut(const QString& text, qsizetype at) {
    if (at <= 0) return 0;
    if (at >= text.size()) return text.size();
    return text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate() ? at - 1 : at;
}

QString headOf(const QString& text, int maxUnits) {
    if (text.size() <= maxUnits) return text;
    return text.left(safeCut(text, std::max(0, maxUnits))) + QChar(0x2026);
}

QString initialLetter(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return QStringLiteral("#");
    const char32_t cp = n.at(0).isHighSurrogate() && n.size() > 1
                            ? QChar::surrogateToUcs4(n.at(0), n.at(1))
                            : char32_t(n.at(0).unicode());
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
        return QString(QChar(char16_t(cp))).toUpper();
    const auto& table = gb2312Pinyin();
    auto it = table.constFind(cp);
    return it != table.constEnd() ? QString(*it) : QStringLiteral("#");
}

std::pair<QString, int> insertMention(const QString& text, int cursor, const QString& name) {
    if (cursor < 0 || cursor > text.size()) cursor = int(text.size());
    const QString before = text.left(cursor);
    static const QRegularExpression endsWithSpace(QStringLiteral("\\s$"));
    const bool space = !before.isEmpty() && !endsWithSpace.match(before).hasMatch();
    const QString run = (space ? QStringLiteral(" ") : QString()) + '@' + name + ' ';
    return {before + run + text.mid(cursor), int(before.size() + run.size())};
}

QStringList parseAt(const QString& text, const std::vector<std::pair<QString, QString>>& names,
                    bool allowAll, const QString& everyone) {
    std::vector<std::pair<QString, QString>> byLength;
    for (const auto& e : names)
        if (!e.second.isEmpty()) byLength.push_back(e);
    std::stable_sort(byLength.begin(), byLength.end(), [](const auto& a, const auto& b) {
        return a.second.size() > b.second.size();
    });
    const QString everyoneZh = QStringLiteral("所有人");
    QStringList out;
    for (qsizetype at = text.indexOf('@'); at >= 0; at = text.indexOf('@', at + 1)) {
        const QStringView after = QStringView(text).mid(at + 1);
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

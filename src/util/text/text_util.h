#pragma once
// Text helpers shared by several screens: the index letter of a name,
// inserting and finding mentions.
#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace fenk::text_util {

// Upper-case index letter for alphabetical lists, or "#".
QString initialLetter(const QString& name);
// The same letter as one character, for telling rows apart without a text.
char16_t initialLetterOf(const QString& name);

// Chinese character (one code point) to its index letter; built on first use.
const QHash<char32_t, QChar>& gb2312Pinyin();

// Inserts "@name " at the cursor; answers the new text and cursor.
std::pair<QString, int> insertMention(const QString& text, int cursor, const QString& name);

// User ids mentioned in text, in order of first mention ("AtAllTag" for
// everyone when allowed, written as "@所有人" or as "@" + everyone, the
// user's language's word). names: user id to display name.
QStringList parseAt(const QString& text, const std::vector<std::pair<QString, QString>>& names,
                    bool allowAll, const QString& everyone = {});

inline constexpr const char* kAtAllTag = "AtAllTag";

// The longest message text, in UTF-16 units: the composer takes no more and
// the back end refuses longer texts. Kept well below what one frame can lay out.
inline constexpr int kMaxMessageText = 16'000;

// The first maxUnits UTF-16 units of text, never ending inside a surrogate
// pair, followed by "…" when anything was cut; text itself when it fits.
// For one-line and few-line views of a text of any length (list lines,
// notices, quotes), which never show more.
QString headOf(const QString& text, int maxUnits);
// Where text may be cut at or before at without splitting a surrogate pair.
qsizetype safeCut(const QString& text, qsizetype at);

}  // namespace fenk::text_util

/*
 * Suggests stickers for short typed text by comparing a normalised key with each sticker's phrases
 * and patterns. Text passes through fold, then stickerTypedKey, and the same steps are applied to
 * the stored phrases, so both sides compare in one form. stickerSuggestIds finds the matching ids
 * and stickerSuggestions spreads them over the mascots. The lookup tables are built once, on first
 * use, and stay unchanged afterwards.
 */
#include "im/kinds/sticker_suggest.h"

#include <QRegularExpression>
#include <QSet>

namespace fenk::sticker_suggest {

namespace {
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& spaceRe() {
    static const QRegularExpression re(QStringLiteral("\\s+"), kUnicode);
    return re;
}

// Strips punctuation, symbols and spaces at both ends, along with the joiner and variation
// selector that emoji can leave behind.
const QRegularExpression& edgeRe() {
    static const QRegularExpression re(
        QStringLiteral("^[\\p{P}\\p{S}\\p{Z}\\s\\x{200D}\\x{FE0F}]+|"
                       "[\\p{P}\\p{S}\\p{Z}\\s\\x{200D}\\x{FE0F}]+$"),
        kUnicode);
    return re;
}

// Script= is spelled out: in PCRE2 a bare \p{Han} matches by script extension.
const QRegularExpression& cjkRe() {
    static const QRegularExpression re(
        QStringLiteral("[\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}"
                       "\\p{Script=Hangul}]"),
        kUnicode);
    return re;
}

const QRegularExpression& otherRe() {
    static const QRegularExpression re(
        QStringLiteral("[^\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}"
                       "\\p{Script=Hangul}]"),
        kUnicode);
    return re;
}

struct Tables {
    // The position in this vector is the position in stickerIds(), so the two must keep the same
    // order and length.
    std::vector<QSet<QString>> phraseKeys;  // per id, catalogue order
    QHash<QString, QList<QRegularExpression>> patterns;
};

const Tables& tables() {
    static const Tables t = [] {
        Tables out;
        const auto& rows = phraseRows();
        for (const QString& id : stickers::stickerIds()) {
            QSet<QString> keys;
            for (const PhraseRow& row : rows)
                if (id == QLatin1String(row.id))
                    for (const char16_t* p : row.phrases)
                        keys.insert(stickerTypedKey(QString::fromUtf16(p)));
            out.phraseKeys.push_back(keys);
        }
        // Patterns run against the finished key, so they must be written in lower case, without
        // spaces and with half-width signs. An id may share a pattern with another: "555" suggests
        // both "haha" and "cry".
        const std::pair<const char*, std::vector<const char16_t*>> patterns[] = {
            {"ok", {u"^嗯{2,}$"}},
            {"okay", {u"^嗯{2,}$"}},
            {"what", {u"^\\?{2,}$"}},
            {"haha",
             {u"^哈{2,}$", u"^h{3,}$", u"^(ha){2,}h?$", u"^(哈哈)+[哈啊]*$", u"^23{2,}$",
              u"^w{3,}$", u"^ㅋ{2,}$", u"^ㅎ{2,}$", u"^k{3,}$", u"^5{3,}\\+*$"}},
            {"great", {u"^6{3,}$"}},
            {"snicker", {u"^[嘿嘻]{2,}$", u"^(he){2,}$", u"^(hi){2,}$"}},
            {"cry", {u"^[呜嗚]{2,}$", u"^5{3,}$", u"^[ㅠㅜ]{2,}$", u"^(hu){2,}$"}},
            {"hmph", {u"^哼{2,}$"}},
            {"speechless", {u"^\\.{3,}$", u"^…+$"}},
            {"hug", {u"^抱{2,}$"}},
        };
        for (const auto& [id, list] : patterns)
            for (const char16_t* p : list)
                out.patterns[QString::fromLatin1(id)]
                    << QRegularExpression(QString::fromUtf16(p), kUnicode);
        return out;
    }();
    return t;
}
}  // namespace

QString fold(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Works on whole code points so that surrogate pairs are not split.
    for (char32_t cp : text.toUcs4()) {
        if (cp >= 0xFF01 && cp <= 0xFF5E)
            cp -= 0xFEE0;
        else if (cp == 0x2018 || cp == 0x2019)
            cp = '\'';
        else if (cp == 0x3000)
            cp = ' ';
        out += QString::fromUcs4(&cp, 1);
    }
    return out.toLower().trimmed().replace(spaceRe(), QStringLiteral(" "));
}

// "Ha ha!" folds to "ha ha!", loses the mark and then the space, and ends as "haha".
QString stickerTypedKey(const QString& text) {
    const QString folded = fold(text);
    QString key = folded;
    key.remove(edgeRe());
    if (key.isEmpty()) key = folded;
    key.remove(' ');
    return key;
}

// Counts each Han, kana or Hangul character as one unit, and adds one for a word holding anything
// else. "ok 好的" is 1 + 2 = 3 units, and "ok好" is 2.
int stickerTypedUnits(const QString& text) {
    int units = 0;
    for (const QString& word : fold(text).split(' ', Qt::SkipEmptyParts)) {
        for (char32_t cp : word.toUcs4())
            if (cjkRe().match(QString::fromUcs4(&cp, 1)).hasMatch()) ++units;
        if (otherRe().match(word).hasMatch()) ++units;
    }
    return units;
}

QStringList stickerSuggestIds(const QString& text) {
    const QString trimmed = text.trimmed();
    // The length limit is in UTF-16 units and comes before the unit count, so long text is turned
    // away without running the regular expressions.
    if (trimmed.isEmpty() || trimmed.size() > 48 || stickerTypedUnits(trimmed) > 8) return {};
    const QString key = stickerTypedKey(trimmed);
    if (key.isEmpty()) return {};
    const Tables& t = tables();
    QStringList out;
    const QStringList& ids = stickers::stickerIds();
    // Walking the catalogue gives results in its order, with an id listed once however many
    // phrases or patterns it matches.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        bool hit = t.phraseKeys[size_t(i)].contains(key);
        for (const QRegularExpression& re : t.patterns.value(ids[i]))
            hit = hit || re.match(key).hasMatch();
        if (hit) out << ids[i];
    }
    return out;
}

QList<Sticker> stickerSuggestions(const QString& text, const std::optional<QString>& mascot) {
    const QStringList ids = stickerSuggestIds(text);
    if (ids.isEmpty()) return {};
    const QString chosen = stickers::validMascot(mascot);
    // The chosen mascot goes first and is skipped in the loop. With two ids and three mascots this
    // gives six stickers, the chosen mascot's two in front.
    QStringList order{chosen};
    for (const QString& m : stickers::mascots())
        if (m != chosen) order << m;
    QList<Sticker> out;
    for (const QString& m : order)
        for (const QString& id : ids) out << Sticker{m, id};
    return out;
}

// Groups qualify whatever the peer is. A direct chat needs a known, non-empty peer that is neither
// a bot nor one of the two service accounts.
bool stickerChat(bool peerIsBot, bool isGroup, const std::optional<QString>& peer) {
    if (isGroup) return true;
    return peer && !peer->isEmpty() && !peerIsBot && *peer != "fenkservice" &&
           *peer != "fenknotice";
}

}  // namespace fenk::sticker_suggest

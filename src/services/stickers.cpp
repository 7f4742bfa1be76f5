/*
 * Reads the sticker named in a message's "ex", writes one into it, and keeps a text list of recent
 * picks. Stickers read from text or JSON pass through Sticker::parse, which accepts just the
 * mascots and ids of the two fixed lists, so a parsed sticker has known parts. Messages that carry
 * a quick-reply word instead are mapped to the first mascot. The words shown to the user are
 * looked up in i18n under keys built from the ids.
 */
#include "services/stickers.h"

#include "services/i18n.h"

namespace fenk {

using namespace kinds;

namespace {
// Older messages name a sticker of the default mascot by a quick-reply word.
const std::pair<const char*, const char*> kOldNames[] = {
    {"what", "doing"}, {"awkward", "speechless"}, {"angry", "hmph"}, {"yay", "great"}};

// Names outside the table pass through unchanged, for Sticker::parse to accept or refuse. "angry"
// is both an old name and a current id, so this may run on quickReply values only.
QString mappedOldName(const QString& name) {
    for (const auto& [old, id] : kOldNames)
        if (name == QLatin1String(old)) return QString::fromLatin1(id);
    return name;
}
}  // namespace

QString Sticker::word() const {
    return stickers::stickerWord(id);
}

std::optional<Sticker> Sticker::parse(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return parse(qstr(value.get<std::string>()));
}

std::optional<Sticker> Sticker::parse(const QString& value) {
    // Splits at the first slash, so an empty mascot or a missing slash is refused. In "mao/hug/x"
    // the id becomes "hug/x", which the catalogue check turns down.
    const qsizetype slash = value.indexOf('/');
    if (slash <= 0) return std::nullopt;
    const QString mascot = value.left(slash), id = value.mid(slash + 1);
    if (!stickers::mascots().contains(mascot) || !stickers::stickerIds().contains(id))
        return std::nullopt;
    return Sticker{mascot, id};
}

namespace stickers {

const QStringList& mascots() {
    static const QStringList list{"tuanzi", "mao", "yun"};
    return list;
}

const QStringList& stickerIds() {
    static const QStringList ids{
        "hello", "morning", "night", "bye",        "ok",      "got",     "okay", "no",    "wait",
        "what",  "thanks",  "sorry", "haha",       "great",   "snicker", "shy",  "proud", "cry",
        "hmph",  "wronged", "angry", "speechless", "shocked", "tired",   "hug",  "kiss",  "miss",
        "love",  "cheer",   "toil",  "doing",      "eat",     "busy",    "home"};
    return ids;
}

std::optional<Sticker> stickerOf(const Msg& m) {
    if (contentType(m) != 101) return std::nullopt;
    const std::string ex = exText(m);
    // A cheap text search that spares messages without either field the JSON parse.
    if (ex.find("sticker") == std::string::npos && ex.find("quickReply") == std::string::npos)
        return std::nullopt;
    const Json obj = exObject(m);
    auto sticker = obj.find("sticker");
    // A non-null "sticker" decides alone: if it does not parse, quickReply is not tried.
    if (sticker != obj.end() && !sticker->is_null()) return Sticker::parse(*sticker);
    if (auto name = strOpt(obj, "quickReply"))
        return Sticker::parse(QStringLiteral("tuanzi/") + mappedOldName(*name));
    return std::nullopt;
}

QString stickerText(const QString& id) {
    return '[' + stickerWord(id) + ']';
}

std::optional<QString> stickerReadText(const Msg& m) {
    auto s = stickerOf(m);
    if (!s) return std::nullopt;
    return stickerText(s->id);
}

QString stickerWord(const QString& id) {
    return i18n::t("sticker.word." + id);
}
QString mascotName(const QString& mascot) {
    return i18n::t("sticker.mascot." + mascot);
}

QString validMascot(const std::optional<QString>& mascot) {
    // The fallback is the first list entry, so reordering mascots() changes the default.
    return mascot && mascots().contains(*mascot) ? *mascot : mascots().first();
}

std::string exWithSticker(const std::optional<std::string>& ex, const Sticker& s) {
    Json obj = exObject(ex);
    obj.erase("quickReply");
    obj["sticker"] = sstr(s.key());
    return obj.dump();
}

QString pushRecent(const std::optional<QString>& recent, const Sticker& s) {
    // The new pick goes first and its older copy is skipped, so picking again moves a sticker to
    // the front. With 16 others stored, a new one pushes out the last.
    QList<Sticker> list{s};
    for (const Sticker& old : parseRecent(recent.value_or(QString())))
        if (!(old == s)) list << old;
    QStringList keys;
    for (qsizetype i = 0; i < list.size() && i < 16; ++i) keys << list[i].key();
    return keys.join(',');
}

QList<Sticker> parseRecent(const QString& recent) {
    QList<Sticker> out;
    for (const QString& piece : recent.split(','))
        if (auto s = Sticker::parse(piece)) out << *s;
    return out;
}

std::pair<QStringList, QStringList> stickersMatching(const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return {};
    QStringList ids;
    for (const QString& id : stickerIds())
        if (stickerWord(id).toLower().contains(q)) ids << id;
    QStringList names;
    for (const QString& id : ids) {
        bool isOld = false;
        // An id that is also an old name would mean another sticker as a quick reply, so it stays
        // out of names. If only "hmph" matches, names is {hmph, angry} and ids is {hmph}; if only
        // "what" matches, names is empty.
        for (const auto& [old, mapped] : kOldNames) isOld |= id == QLatin1String(old);
        if (!isOld) names << id;
    }
    for (const auto& [old, mapped] : kOldNames)
        if (ids.contains(QLatin1String(mapped))) names << QString::fromLatin1(old);
    return {names, ids};
}

}  // namespace stickers
}  // namespace fenk

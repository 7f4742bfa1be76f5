/*
 * Parses the custom data of bot messages into BotPayload values, caches the results, and helps
 * with positions, links and typed commands. botPayloadOf() is the cached route for a message: it
 * checks the content type, takes the data string and calls parseBotPayload() when that string is
 * not yet known. botTextOf() builds on it, and asBotMessage() goes the other way, wrapping data in
 * a message of the same shape.
 */
#include "api/records/bot_payload.h"

#include "util/web_link.h"
#include "services/i18n.h"

#include <QHash>
#include <QUrl>

namespace fenk {

using namespace kinds;

QString BotBlock::toString() const {
    // Indexed by the enum's value, so the order must follow BotBlockKind.
    static const char* const names[] = {"text", "pre", "quote", "expandableQuote"};
    return QString::fromLatin1(names[int(kind)]) + '[' + QString::number(start) + ',' +
           QString::number(end) + ')';
}

QString BotRun::toString() const {
    QString s = text + '{' + styles.join(", ") + '}';
    if (!url.isEmpty()) s += QChar(0x2192) + url;
    return s;
}

namespace bot {

namespace {
// The key is the whole data string, so messages with equal data share one entry; an empty optional
// records data that failed to parse.
QHash<std::string, std::optional<BotPayload>>& cache() {
    static QHash<std::string, std::optional<BotPayload>> c;
    return c;
}

std::optional<BotEntity> entityOf(const Json& e) {
    if (!e.is_object()) return std::nullopt;
    auto type = strOpt(e, "type");
    auto length = e.find("length");
    if (!type || length == e.end() || !length->is_number()) return std::nullopt;
    const qint64 len = num(e, "length", 0);
    if (len <= 0) return std::nullopt;
    auto offset = e.find("offset");
    const bool numericOffset = offset != e.end() && offset->is_number();
    // A missing or non-numeric offset counts as 0, while an entity without a numeric length is
    // dropped.
    const qint64 off = numericOffset ? num(e, "offset", 0) : 0;
    if (off < 0) return std::nullopt;
    BotEntity out;
    out.type = *type;
    out.offset = int(std::min<qint64>(off, 1 << 30));
    out.length = int(std::min<qint64>(len, 1 << 30));
    out.url = str(e, "url");
    out.language = str(e, "language");
    return out;
}
}  // namespace

std::optional<Json> map(const std::string& data) {
    return payloadObject(data);
}

// Bad entities and buttons are skipped one by one; the payload itself is refused only when it is
// no object or its type is not "fenk.bot".
std::optional<BotPayload> parseBotPayload(const std::string& data) {
    auto obj = map(data);
    if (!obj || str(*obj, "type") != "fenk.bot") return std::nullopt;
    BotPayload p;
    p.text = str(*obj, "text");
    if (const Json* entities = arrAt(*obj, "entities"))
        for (const Json& e : *entities)
            if (auto entity = entityOf(e)) p.entities << *entity;
    if (const Json* reply = objAt(*obj, "reply"))
        p.reply =
            BotReply{str(*reply, "clientMsgID"), str(*reply, "senderName"), str(*reply, "text")};
    if (const Json* rows = arrAt(*obj, "keyboard")) {
        for (const Json& row : *rows) {
            if (!row.is_array()) continue;
            QList<BotButton> buttons;
            for (const Json& b : row) {
                if (!b.is_object()) continue;
                BotButton button{str(b, "text"), str(b, "data"), str(b, "url")};
                // A button needs a label and something to act on: data or a url.
                if (button.text.isEmpty() || (button.data.isEmpty() && button.url.isEmpty()))
                    continue;
                buttons << button;
            }
            if (!buttons.isEmpty()) p.keyboard << buttons;
        }
    }
    return p;
}

std::optional<BotPayload> botPayloadOf(const Msg& m) {
    if (contentType(m) != 110) return std::nullopt;
    const std::string data = customData(m);
    if (data.empty()) return std::nullopt;
    auto& c = cache();
    auto it = c.constFind(data);
    if (it != c.constEnd()) return *it;
    // The whole cache is emptied rather than trimmed. The check comes before the insert, so it
    // holds at most 501 entries.
    if (c.size() > 500) c.clear();
    auto parsed = parseBotPayload(data);
    c.insert(data, parsed);
    return parsed;
}

int parseCacheSize() {
    return int(cache().size());
}

std::optional<QString> botTextOf(const Msg& m) {
    auto p = botPayloadOf(m);
    if (!p) return std::nullopt;
    const Json* custom = elem(m, "customElem");
    const QString description = custom ? str(*custom, "description") : QString();
    // The message's own description wins; the payload's text fills in when that is empty.
    return description.isEmpty() ? p->text : description;
}

Json asBotMessage(const Msg& m, const std::string& data, const BotPayload& payload) {
    Json copy = m.is_object() ? m : Json::object();
    copy["contentType"] = 110;
    Json custom = Json::object();
    custom["data"] = data;
    custom["description"] = sstr(payload.text);
    custom["extension"] = "";
    copy["customElem"] = custom;
    return copy;
}

int snap(const QString& text, qint64 position) {
    if (position <= 0) return 0;
    if (position >= text.size()) return int(text.size());
    const int p = int(position);
    // A position between the halves of a surrogate pair moves past the pair: with one letter
    // before an emoji, position 2 becomes 3. The bounds checked above keep both p - 1 and p valid.
    if (text.at(p - 1).isHighSurrogate() && text.at(p).isLowSurrogate()) return p + 1;
    return p;
}

bool safeLink(const QString& link) {
    return outside::isWebLink(link);
}

// No value means that no command is being typed; an empty list means that one is, but nothing
// matches. A lone "/" has an empty prefix and returns every command.
std::optional<QList<BotCommand>> commandMatches(const QString& typed,
                                                const QList<BotCommand>& commands) {
    if (commands.isEmpty() || !typed.startsWith('/')) return std::nullopt;
    for (QChar c : typed)
        if (c.isSpace()) return std::nullopt;
    const QString prefix = typed.mid(1).toLower();
    QList<BotCommand> out;
    for (const BotCommand& c : commands)
        if (c.command.toLower().startsWith(prefix)) out << c;
    return out;
}

QString bt(const QString& key, const QVariantMap& params) {
    return i18n::t(key, params);
}

}  // namespace bot
}  // namespace fenk

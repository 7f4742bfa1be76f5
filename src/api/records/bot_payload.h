#pragma once
// Bot messages: the "fenk.bot" payload (text, markup entities, quoted reply,
// inline keyboard), its parse cache, the markup cut into blocks and styled
// runs, safe links and "/" command matching. Positions are UTF-16 indices.
#include "util/json_read.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace fenk {

struct BotEntity {
    QString type, url, language;
    int offset = 0, length = 0;
    bool operator==(const BotEntity&) const = default;
};

struct BotReply {
    QString clientMsgID, senderName, text;
};

struct BotButton {
    QString text, data, url;
    bool isUrl() const { return !url.isEmpty(); }
};

struct BotCommand {
    QString command, description;
    bool operator==(const BotCommand&) const = default;
};

struct BotPayload {
    QString text;
    QList<BotEntity> entities;
    std::optional<BotReply> reply;
    QList<QList<BotButton>> keyboard;
};

enum class BotBlockKind { text, pre, quote, expandableQuote };

struct BotBlock {
    BotBlockKind kind = BotBlockKind::text;
    int start = 0, end = 0;
    QString language;
    QString toString() const;
    bool operator==(const BotBlock&) const = default;
};

struct BotRun {
    QString text;
    QStringList styles;  // insertion-ordered set
    QString url;
    QString toString() const;
};

namespace bot {

std::optional<BotPayload> parseBotPayload(const std::string& data);
std::optional<BotPayload> botPayloadOf(const kinds::Msg& m);
std::optional<QString> botTextOf(const kinds::Msg& m);
Json asBotMessage(const kinds::Msg& m, const std::string& data, const BotPayload& payload);
QList<BotBlock> blocksOf(const QString& text, const QList<BotEntity>& entities);
QList<BotRun> runsOf(const QString& text, const QList<BotEntity>& entities, int start, int end);
bool safeLink(const QString& link);
std::optional<QList<BotCommand>> commandMatches(const QString& typed,
                                                const QList<BotCommand>& commands);
QString bt(const QString& key, const QVariantMap& params = {});

// The JSON object of a payload text whose first non-space character is "{".
std::optional<Json> map(const std::string& data);
int snap(const QString& text, qint64 position);
int parseCacheSize();

}  // namespace bot
}  // namespace fenk

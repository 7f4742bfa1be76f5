#pragma once
// The app's own sticker set: three mascots drawing the same 34 stickers. A
// sticker travels as a text message whose "ex" names it.
#include "util/json_read.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>
#include <utility>

namespace fenk {

struct Sticker {
    QString mascot;
    QString id;

    QString key() const { return mascot + '/' + id; }
    QString asset() const { return "assets/stickers/" + mascot + '/' + id + ".png"; }
    QString word() const;
    static std::optional<Sticker> parse(const Json& value);
    static std::optional<Sticker> parse(const QString& value);
    bool operator==(const Sticker&) const = default;
};

inline size_t qHash(const Sticker& s, size_t seed = 0) {
    return qHashMulti(seed, s.mascot, s.id);
}

namespace stickers {

const QStringList& mascots();     // "tuanzi" (default), "mao", "yun"
const QStringList& stickerIds();  // catalogue order

std::optional<Sticker> stickerOf(const kinds::Msg& m);
QString stickerText(const QString& id);
std::optional<QString> stickerReadText(const kinds::Msg& m);
QString stickerWord(const QString& id);
QString mascotName(const QString& mascot);
QString validMascot(const std::optional<QString>& mascot);
std::string exWithSticker(const std::optional<std::string>& ex, const Sticker& s);
QString pushRecent(const std::optional<QString>& recent, const Sticker& s);
QList<Sticker> parseRecent(const QString& recent);
// (old quick-reply names, sticker ids) whose word contains the query.
std::pair<QStringList, QStringList> stickersMatching(const QString& query);

}  // namespace stickers
}  // namespace fenk

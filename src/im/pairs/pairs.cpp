/*
 * Gives each pair kind its name, emoji and tint, recognizes pairs notices, and keeps the pair
 * status of the attached account. attach starts a load, whose answer goes through set and so
 * reaches listeners as changed. detach and every newer load raise generation_, so a slower answer
 * finds another number there and is dropped.
 */
#include "im/pairs/pairs.h"

#include "util/json_read.h"
#include "im/session/im_async.h"
#include "services/i18n.h"

#include <QPointer>

namespace fenk::pairs {

namespace {

bool known(const QString& kind) {
    static const QStringList kinds = {"couple", "family", "bestie", "bro", "close"};
    return kinds.contains(kind);
}

std::optional<Json> asObject(const Json& value) {
    if (value.is_object()) return value;
    if (value.is_string()) return kinds::decodeObject(value.get<std::string>());
    return std::nullopt;
}

}  // namespace

QString pairKindName(const QString& kind) {
    // An unknown kind takes the general label, so i18n is never asked for a key built from it.
    return i18n::t(known(kind) ? "pairs.kind." + kind : QStringLiteral("pairs.detail"));
}

QString pairEmoji(const QString& kind) {
    if (kind == QLatin1String("couple")) return QString::fromUtf8("\u2764\uFE0F");
    if (kind == QLatin1String("family")) return QStringLiteral("🏠");
    if (kind == QLatin1String("bestie")) return QStringLiteral("⭐");
    if (kind == QLatin1String("bro")) return QStringLiteral("🤝");
    // "close" ends here together with unknown kinds; only pairTint tells them apart.
    return QStringLiteral("✨");
}

QColor pairTint(const QString& kind) {
    if (kind == QLatin1String("couple")) return QColor::fromRgba(0xFFD4537E);
    if (kind == QLatin1String("family")) return QColor::fromRgba(0xFF3F8F4E);
    if (kind == QLatin1String("bestie")) return QColor::fromRgba(0xFF7A55C7);
    if (kind == QLatin1String("bro")) return QColor::fromRgba(0xFF2F72C4);
    if (kind == QLatin1String("close")) return QColor::fromRgba(0xFFC08A1E);
    return QColor::fromRgba(0xFF8A8A8A);
}

bool isPairsNotice(const Json& notice) {
    std::optional<Json> object = asObject(notice);
    if (!object) return false;
    const auto detail = object->find("detail");
    if (detail != object->end() && detail->is_string()) {
        // detail points into *object; asObject finishes its own copy before the assignment
        // replaces what it points into.
        object = asObject(*detail);
        if (!object) return false;
    }
    return kinds::str(*object, "key") == QLatin1String("tavro.pairs");
}

bool isPairsNotice(const std::string& text) {
    // Json(text) makes a JSON string and parses nothing; asObject decodes it afterwards.
    return isPairsNotice(Json(text));
}

Pairs::Pairs(Fetch fetch, QObject* parent) : QObject(parent), fetch_(std::move(fetch)) {}

void Pairs::attach() {
    attached_ = true;
    im_async::spawn(load());
}

void Pairs::detach() {
    attached_ = false;
    ++generation_;
    // An already empty status is left alone, so detaching twice emits changed at most once.
    if (!status_.isEmpty()) set(PairsStatus{});
}

QCoro::Task<> Pairs::load() {
    if (!attached_ || !fetch_) co_return;
    QPointer<Pairs> self(this);
    const quint64 generation = ++generation_;
    try {
        auto asking = fetch_();
        PairsStatus status = co_await std::move(asking);
        // self comes first: the store may have been destroyed during the wait, and the other tests
        // read its members.
        if (!self || !attached_ || generation != generation_) co_return;
        set(std::move(status));
    } catch (...) {
    }
}

void Pairs::set(PairsStatus status) {
    status_ = std::move(status);
    emit changed();
}

}  // namespace fenk::pairs

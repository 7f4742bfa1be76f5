#include "api/reply_reader.h"

#include <cmath>
#include <limits>

namespace fenk::api {

namespace {

const Json& nullJson() {
    static const Json value;
    return value;
}
const Json& emptyObject() {
    static const Json value = Json::object();
    return value;
}
const Json& emptyList() {
    static const Json value = Json::array();
    return value;
}

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

}  // namespace

QString textOf(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
    if (value.is_null() || value.is_discarded()) return {};
    // Numbers print in their shortest exact form (2.5, 2.0, 5); lists and maps as JSON.
    return QString::fromStdString(value.dump());
}

const Json& member(const Json& record, std::string_view key) {
    if (!record.is_object()) return nullJson();
    auto it = record.find(key);
    return it == record.end() ? nullJson() : *it;
}

QString str(const Json& record, std::string_view key) {
    return textOf(member(record, key));
}

std::optional<QString> optStr(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    if (v.is_null()) return std::nullopt;
    return textOf(v);
}

std::optional<qint64> asInteger(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            return u > std::uint64_t(std::numeric_limits<qint64>::max())
                       ? std::numeric_limits<qint64>::max()
                       : qint64(u);
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d)) return std::nullopt;
        // Casting a double beyond the 64-bit range is undefined; clamp first.
        if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    return std::nullopt;
}

qint64 integer(const Json& record, std::string_view key, qint64 fallback) {
    return asInteger(member(record, key)).value_or(fallback);
}

double number(const Json& record, std::string_view key, double fallback) {
    const Json& v = member(record, key);
    return v.is_number() ? v.get<double>() : fallback;
}

bool flag(const Json& record, std::string_view key, bool fallback) {
    const Json& v = member(record, key);
    return v.is_boolean() ? v.get<bool>() : fallback;
}

const Json& object(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    return v.is_object() ? v : emptyObject();
}

const Json& list(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    return v.is_array() ? v : emptyList();
}

QStringList texts(const Json& record, std::string_view key) {
    QStringList out;
    for (const Json& item : list(record, key)) out << textOf(item);
    return out;
}

QString needStr(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    if (!v.is_string()) throw BadReply(QStringLiteral("\"%1\" is not a text").arg(keyText(key)));
    return QString::fromStdString(v.get_ref<const std::string&>());
}

const Json& needObject(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    if (!v.is_object()) throw BadReply(QStringLiteral("\"%1\" is not an object").arg(keyText(key)));
    return v;
}

const Json& needList(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    if (!v.is_array()) throw BadReply(QStringLiteral("\"%1\" is not a list").arg(keyText(key)));
    return v;
}

const Json& needObject(const Json& reply) {
    if (!reply.is_object()) throw BadReply(QStringLiteral("the reply is not an object"));
    return reply;
}

}  // namespace fenk::api

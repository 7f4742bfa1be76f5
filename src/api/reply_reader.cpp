/*
 * Reads members of reply records into Qt types. The lenient readers hand the work to jsafe and
 * turn texts into QString, while the need* readers look the member up the same way, check its kind
 * and throw BadReply. Readers that return a reference don't copy, so the record must outlive what
 * they give back.
 */
#include "api/reply_reader.h"

#include "util/json_safe.h"

namespace fenk::api {

namespace {

// The size is passed along because a string_view need not end with a zero byte.
QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

}  // namespace

QString textOf(const Json& value) {
    // get_ref throws on any other kind, so the is_string check has to come first.
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
    // Numbers print in their shortest exact form (2.5, 2.0, 5); lists and maps as JSON.
    return QString::fromStdString(jsafe::textOf(value));
}

const Json& member(const Json& record, std::string_view key) { return jsafe::member(record, key); }

QString str(const Json& record, std::string_view key) {
    return textOf(member(record, key));
}

// Keeps apart what str merges: a member holding "" gives an empty text, a null one gives nullopt.
std::optional<QString> optStr(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    if (v.is_null()) return std::nullopt;
    return textOf(v);
}

std::optional<qint64> asInteger(const Json& value) { return jsafe::asInteger(value); }

qint64 integer(const Json& record, std::string_view key, qint64 fallback) {
    return jsafe::integer(record, key, fallback);
}

double number(const Json& record, std::string_view key, double fallback) {
    return jsafe::number(record, key, fallback);
}

bool flag(const Json& record, std::string_view key, bool fallback) {
    return jsafe::flag(record, key, fallback);
}

const Json& object(const Json& record, std::string_view key) { return jsafe::object(record, key); }

const Json& list(const Json& record, std::string_view key) { return jsafe::list(record, key); }

const Json& firstObject(const Json& items) { return jsafe::firstObject(items); }

QStringList texts(const Json& record, std::string_view key) {
    QStringList out;
    // A null item becomes "" and is not skipped, so positions match those in the list.
    for (const Json& item : list(record, key)) out << textOf(item);
    return out;
}

// Nothing is coerced here: the number 5 throws, where str would give "5". An empty text passes.
QString needStr(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    if (!v.is_string()) throw BadReply(QStringLiteral("\"%1\" is not a text").arg(keyText(key)));
    return QString::fromStdString(v.get_ref<const std::string&>());
}

const Json& needObject(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    // A missing member arrives as null and fails this same check.
    if (!v.is_object()) throw BadReply(QStringLiteral("\"%1\" is not an object").arg(keyText(key)));
    return v;
}

// An empty list passes, since only the kind is checked.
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

#pragma once
// Lenient reading of back-end reply records: every member has a fallback
// (empty text, 0, false, empty list or map) that it takes when missing or of
// the wrong kind; text members follow one coercion rule (textOf). Only members
// a record cannot do without use the need* readers, which fail with BadReply.
// All readers accept any Json as the record: a non-object reads as empty.
// Built on util/json_safe.h (the same rules with std::string, header-only).
#include "api/errors.h"
#include "util/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

namespace fenk::api {

// A text stays itself, absent/null becomes "", any other value its text form
// (5 -> "5", 2.5 -> "2.5", true -> "true", objects and lists as JSON).
QString textOf(const Json& value);

// The member, or a null Json when the record is not an object or lacks it.
const Json& member(const Json& record, std::string_view key);

QString str(const Json& record, std::string_view key);
// Null when the member is absent or null; else the coerced text.
std::optional<QString> optStr(const Json& record, std::string_view key);
// A number (integer or real, cut toward zero, clamped to the 64-bit range);
// anything else gives the fallback.
qint64 integer(const Json& record, std::string_view key, qint64 fallback = 0);
double number(const Json& record, std::string_view key, double fallback = 0);
// Only true or false count; "true" or 1 give the fallback.
bool flag(const Json& record, std::string_view key, bool fallback = false);
// The member when it is an object (or list); else an empty object (or list).
const Json& object(const Json& record, std::string_view key);
const Json& list(const Json& record, std::string_view key);
// The first item of a list when it is an object; else an empty object.
const Json& firstObject(const Json& items);
// The list's items as texts (each coerced); an empty list when not a list.
QStringList texts(const Json& record, std::string_view key);
// Each item of the list member parsed by parse(item).
template <typename Parse>
auto listOf(const Json& record, std::string_view key, Parse parse)
    -> QList<decltype(parse(std::declval<const Json&>()))> {
    QList<decltype(parse(std::declval<const Json&>()))> out;
    for (const Json& item : list(record, key)) out.append(parse(item));
    return out;
}

// A number cut toward zero and clamped; nullopt for anything but a number.
std::optional<qint64> asInteger(const Json& value);

// Required members: a text (exactly), an object, a list; else BadReply naming the key.
QString needStr(const Json& record, std::string_view key);
const Json& needObject(const Json& record, std::string_view key);
const Json& needList(const Json& record, std::string_view key);
// The whole reply must be an object.
const Json& needObject(const Json& reply);

}  // namespace fenk::api

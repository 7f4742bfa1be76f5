#pragma once
// Lenient reading of IM records and payloads: a value of the wrong type falls
// back (texts to "", booleans true only when exactly true, numbers to their
// integer part or 0, ids of any type to text) and decoders answer none
// instead of throwing.
#include "util/json.h"

#include <QString>
#include <optional>

namespace fenk::kinds {

// The message record as the IM core gives it (an ImMessage's JSON form).
using Msg = Json;

// Text of obj[key] when it is a string, else "".
QString str(const Json& obj, const char* key);
// obj[key] when it is a string.
std::optional<QString> strOpt(const Json& obj, const char* key);
// Integer part of obj[key] when it is a number, else def.
qint64 num(const Json& obj, const char* key, qint64 def = 0);
// Integer part of a number value, or none.
std::optional<qint64> numOpt(const Json& obj, const char* key);
// True only when obj[key] is exactly true.
bool isTrue(const Json& obj, const char* key);
// Any value turned into text: strings as they are, numbers and booleans in
// their JSON form, null or missing as "".
QString idText(const Json& obj, const char* key);
// obj[key] when obj is an object holding an object there, else nullptr.
const Json* objAt(const Json& obj, const char* key);
// obj[key] when obj is an object holding an array there, else nullptr.
const Json* arrAt(const Json& obj, const char* key);
bool has(const Json& obj, const char* key);  // present and not null

// Decodes a JSON text; none unless it is an object.
std::optional<Json> decodeObject(const std::string& text);
std::optional<Json> decodeObject(const QString& text);
// Custom-payload test: the text's first character after leading white space
// must be "{" before anything is decoded.
std::optional<Json> payloadObject(const std::string& text);

// Message fields.
int contentType(const Msg& m);      // absent as 0
QString sendID(const Msg& m);       // absent as ""
QString clientMsgID(const Msg& m);  // absent as ""
qint64 seqOf(const Msg& m);         // absent as 0
// "ex" as its JSON text ("" when absent); an object value is encoded.
std::string exText(const Msg& m);
// "ex" decoded; an empty object when absent or not an object.
Json exObject(const Msg& m);
Json exObject(const std::optional<std::string>& ex);
// The element record of a kind (textElem, customElem, ...) or nullptr.
const Json* elem(const Msg& m, const char* name);
// The "data" of customElem, "" when absent.
std::string customData(const Msg& m);
// The custom payload object of a content-type-110 message whose data contains
// marker (a cheap test before decoding) and whose "type" equals type.
std::optional<Json> customPayload(const Msg& m, const char* marker, const char* type);

}  // namespace fenk::kinds

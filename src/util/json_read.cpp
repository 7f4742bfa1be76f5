/*
 * Reads fields out of loosely typed JSON records and decodes JSON texts nested inside them. Field
 * readers such as strOpt, numOpt and objAt rest on at(), which answers nullptr for a missing key
 * or a record that is not an object, and then check the value's type. Texts go through
 * decodeObject, which applies the nesting limit of parseJsonBounded. customPayload joins both
 * halves to recognise one kind of custom message.
 */
#include "util/json_read.h"
#include "util/json_bounded.h"

#include <cmath>
#include <limits>

namespace fenk::kinds {

namespace {
// The pointer leads into obj, so it holds only while obj lives unchanged; objAt, arrAt and elem
// pass it on under the same condition.
const Json* at(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    return &*it;
}

std::optional<qint64> truncated(const Json& v) {
    if (v.is_number_integer()) {
        // is_number_integer() is also true for unsigned values, so these are split off here: one
        // above the qint64 maximum is clamped instead of wrapping to a negative number.
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            return u > std::uint64_t(std::numeric_limits<qint64>::max())
                       ? std::numeric_limits<qint64>::max()
                       : qint64(u);
        }
        return v.get<qint64>();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isnan(d)) return 0;
        d = std::trunc(d);
        // Casting a double outside the qint64 range is undefined. The cut at 9.2e18 lies just
        // below 2^63 (about 9.223e18), so what passes is castable: 1e19 gives the maximum, -2.7
        // gives -2.
        if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    return std::nullopt;
}
}  // namespace

QString str(const Json& obj, const char* key) {
    return strOpt(obj, key).value_or(QString());
}

std::optional<QString> strOpt(const Json& obj, const char* key) {
    const Json* v = at(obj, key);
    if (!v || !v->is_string()) return std::nullopt;
    return qstr(v->get<std::string>());
}

// A present value that is not a number also gives def: the string "5" is not converted.
qint64 num(const Json& obj, const char* key, qint64 def) {
    return numOpt(obj, key).value_or(def);
}

std::optional<qint64> numOpt(const Json& obj, const char* key) {
    const Json* v = at(obj, key);
    if (!v) return std::nullopt;
    return truncated(*v);
}

bool isTrue(const Json& obj, const char* key) {
    const Json* v = at(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

QString idText(const Json& obj, const char* key) {
    const Json* v = at(obj, key);
    if (!v || v->is_null()) return {};
    if (v->is_string()) return qstr(v->get<std::string>());
    return qstr(v->dump());
}

const Json* objAt(const Json& obj, const char* key) {
    const Json* v = at(obj, key);
    return v && v->is_object() ? v : nullptr;
}

const Json* arrAt(const Json& obj, const char* key) {
    const Json* v = at(obj, key);
    return v && v->is_array() ? v : nullptr;
}

bool has(const Json& obj, const char* key) {
    const Json* v = at(obj, key);
    return v && !v->is_null();
}

std::optional<Json> decodeObject(const std::string& text) {
    if (text.empty()) return std::nullopt;
    Json j = parseJsonOrDiscarded(text);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

std::optional<Json> decodeObject(const QString& text) {
    return decodeObject(sstr(text));
}

std::optional<Json> payloadObject(const std::string& text) {
    // Form feed and vertical tab are skipped here but are not JSON white space, so a text starting
    // with one passes this test and still decodes to none.
    auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos || text[first] != '{') return std::nullopt;
    return decodeObject(text);
}

int contentType(const Msg& m) {
    return int(num(m, "contentType", 0));
}
QString sendID(const Msg& m) {
    return str(m, "sendID");
}
QString clientMsgID(const Msg& m) {
    return str(m, "clientMsgID");
}
qint64 seqOf(const Msg& m) {
    return num(m, "seq", 0);
}

std::string exText(const Msg& m) {
    const Json* v = at(m, "ex");
    if (!v || v->is_null()) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_object()) return v->dump();
    return {};
}

Json exObject(const Msg& m) {
    const Json* v = at(m, "ex");
    if (v && v->is_object()) return *v;
    // A string "ex" is decoded; a number, list or null reaches this as "" and ends as an empty
    // object.
    return decodeObject(exText(m)).value_or(Json::object());
}

Json exObject(const std::optional<std::string>& ex) {
    if (!ex) return Json::object();
    return decodeObject(*ex).value_or(Json::object());
}

const Json* elem(const Msg& m, const char* name) {
    return objAt(m, name);
}

std::string customData(const Msg& m) {
    const Json* c = elem(m, "customElem");
    if (!c) return {};
    auto it = c->find("data");
    if (it == c->end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::optional<Json> customPayload(const Msg& m, const char* marker, const char* type) {
    if (contentType(m) != 110) return std::nullopt;
    std::string data = customData(m);
    // The marker may sit anywhere in the raw text, even inside another field's value, so a hit
    // only makes decoding worthwhile; the "type" comparison below decides.
    if (data.empty() || data.find(marker) == std::string::npos) return std::nullopt;
    auto obj = decodeObject(data);
    if (!obj || str(*obj, "type") != QLatin1String(type)) return std::nullopt;
    return obj;
}

}  // namespace fenk::kinds

/*
 * Implements the variant-backed value: lenient readers, map and list editing, equality and a debug
 * printer. The readers go through getIf, so a kind mismatch gives a fallback or one of the shared
 * constants below instead of an exception. The writers set and push first turn null into a
 * container and then use the throwing as<>(), so calling them on another kind raises
 * std::bad_variant_access. String-key lookups all end in the const find, which scans entries in
 * order. Printing and comparison recurse through nested lists and maps.
 */
#include "engine/value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fenk {

namespace {
// The readers hand these out by reference when the kind does not match, so they need static
// lifetime and are shared by all values.
const std::string kEmptyString;
const Value::List kEmptyList;
const Value::Map kEmptyMap;
const Value::Bytes kEmptyBytes;
const Value kNull;

// Escapes only quotes and backslashes; newlines and other control bytes go through raw, so the
// result is for reading, not for a JSON parser.
void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// The caller's open text carries both the type tag and the bracket: "u8[" with items 1 and 2 gives
// u8[1, 2].
template <typename L>
void appendNumbers(std::string& out, const L& list, const char* open) {
    out += open;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        if constexpr (std::is_floating_point_v<typename L::value_type>) {
            char buf[32];
            // Six significant digits here, against 17 for a single float64: 0.1234567 prints as
            // 0.123457, so unequal lists can print alike.
            std::snprintf(buf, sizeof buf, "%g", list[i]);
            out += buf;
        } else {
            // A uint8_t is promoted to an integer by to_string, so byte 65 prints as 65 and not as
            // the letter A.
            out += std::to_string(list[i]);
        }
    }
    out += ']';
}

void appendDebug(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::Type::Null:
            out += "null";
            break;
        case Value::Type::Bool:
            out += v.as<bool>() ? "true" : "false";
            break;
        case Value::Type::Int32:
            out += std::to_string(v.as<int32_t>());
            break;
        case Value::Type::Int64:
            // The suffix tells the two integer kinds apart: 5 is an int32, 5L an int64.
            out += std::to_string(v.as<int64_t>()) + "L";
            break;
        case Value::Type::Float64: {
            char buf[32];
            // 17 digits are enough to identify a double exactly, so 0.1 shows as
            // 0.10000000000000001. A whole number such as 1.0 prints as 1, just like an int32.
            std::snprintf(buf, sizeof buf, "%.17g", v.as<double>());
            out += buf;
            break;
        }
        case Value::Type::String:
            appendQuoted(out, v.as<std::string>());
            break;
        case Value::Type::Uint8List:
            appendNumbers(out, v.as<Value::Bytes>(), "u8[");
            break;
        case Value::Type::Int32List:
            appendNumbers(out, v.as<Value::Int32List>(), "i32[");
            break;
        case Value::Type::Int64List:
            appendNumbers(out, v.as<Value::Int64List>(), "i64[");
            break;
        case Value::Type::Float64List:
            appendNumbers(out, v.as<Value::Float64List>(), "f64[");
            break;
        case Value::Type::List: {
            out += '[';
            bool first = true;
            for (const Value& item : v.as<Value::List>()) {
                if (!first) out += ", ";
                first = false;
                appendDebug(out, item);
            }
            out += ']';
            break;
        }
        case Value::Type::Map: {
            out += '{';
            bool first = true;
            for (const MapEntry& e : v.as<Value::Map>()) {
                if (!first) out += ", ";
                first = false;
                // Keys may be of any kind and print by the same rules, so an int32 key appears
                // without quotes.
                appendDebug(out, e.key);
                out += ": ";
                appendDebug(out, e.value);
            }
            out += '}';
            break;
        }
    }
}
}  // namespace

Value Value::map(std::initializer_list<MapEntry> entries) {
    return Value(Map(entries));
}

Value Value::list(std::initializer_list<Value> items) {
    return Value(List(items));
}

// Numbers are not read as truth values: an int32 of 1 still yields the fallback.
bool Value::toBool(bool fallback) const {
    if (auto b = getIf<bool>()) return *b;
    return fallback;
}

// Widens int32 but does not convert float64, so 3.0 yields the fallback.
int64_t Value::toInt64(int64_t fallback) const {
    if (auto i = getIf<int32_t>()) return *i;
    if (auto i = getIf<int64_t>()) return *i;
    return fallback;
}

double Value::toDouble(double fallback) const {
    if (auto d = getIf<double>()) return *d;
    if (auto i = getIf<int32_t>()) return *i;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (auto i = getIf<int64_t>()) return static_cast<double>(*i);
    return fallback;
}

const std::string& Value::toString() const {
    if (auto s = getIf<std::string>()) return *s;
    return kEmptyString;
}

QString Value::toQString() const {
    const std::string& s = toString();
    // Passing the size keeps text after an embedded NUL byte.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

const Value::List& Value::asList() const {
    if (auto l = getIf<List>()) return *l;
    return kEmptyList;
}

const Value::Map& Value::asMap() const {
    if (auto m = getIf<Map>()) return *m;
    return kEmptyMap;
}

const Value::Bytes& Value::asBytes() const {
    if (auto b = getIf<Bytes>()) return *b;
    return kEmptyBytes;
}

// The result points into the map's own vector, so appending another entry may leave it dangling.
const Value* Value::find(std::string_view key) const {
    if (auto m = getIf<Map>()) {
        for (const MapEntry& e : *m) {
            // getIf gives null for a key that is not a string; testing k first skips such entries.
            if (auto k = e.key.getIf<std::string>(); k && *k == key) return &e.value;
        }
    }
    return nullptr;
}

Value* Value::find(std::string_view key) {
    // Removes only the const added by the inner cast, since this overload runs on a non-const
    // object.
    return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

const Value& Value::operator[](std::string_view key) const {
    const Value* v = find(key);
    // Because a miss yields a real null value, lookups can be chained: v["a"]["b"] is null even
    // when "a" is absent.
    return v ? *v : kNull;
}

Value& Value::set(std::string_view key, Value value) {
    if (isNull()) v_ = Map{};
    // Replacing in place keeps the entry's position; with duplicate keys only the first one
    // changes.
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    // Throws for a value that is neither null nor a map, before anything is modified.
    Map& m = as<Map>();
    m.push_back(MapEntry{Value(key), std::move(value)});
    // The reference lasts only until the vector next reallocates, so don't keep it across further
    // calls to set.
    return m.back().value;
}

// On a null value, push(1) gives the list [1]; any kind other than null or list throws.
Value& Value::push(Value value) {
    if (isNull()) v_ = List{};
    List& l = as<List>();
    l.push_back(std::move(value));
    return l.back();
}

size_t Value::size() const {
    return std::visit(
        [](const auto& v) -> size_t {
            using T = std::decay_t<decltype(v)>;
            // The branch must be chosen at compile time because bool and the numbers have no
            // size(). Strings count UTF-8 bytes, so "é" has size 2.
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes> ||
                          std::is_same_v<T, Int32List> || std::is_same_v<T, Int64List> ||
                          std::is_same_v<T, Float64List> || std::is_same_v<T, List> ||
                          std::is_same_v<T, Map>)
                return v.size();
            else
                return 0;
        },
        v_);
}

namespace {
bool sameDoubleOrBothNan(double x, double y) {
    return x == y || (std::isnan(x) && std::isnan(y));
}
}  // namespace

bool operator==(const Value& a, const Value& b) {
    // NaN equals NaN here, so decoded copies compare equal to their source;
    // float64 lists compare their items the same way.
    if (a.type() == Value::Type::Float64 && b.type() == Value::Type::Float64)
        return sameDoubleOrBothNan(a.as<double>(), b.as<double>());
    if (a.type() == Value::Type::Float64List && b.type() == Value::Type::Float64List) {
        const auto &x = a.as<Value::Float64List>(), &y = b.as<Value::Float64List>();
        // The four-iterator form also compares lengths, so lists of different size are unequal and
        // neither is read past its end.
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), sameDoubleOrBothNan);
    }
    // Kinds must match, so int32 1 differs from int64 1. Containers compare item by item through
    // this same operator, which carries the NaN rule into nested values; map entries must also be
    // in the same order.
    return a.v_ == b.v_;
}

std::string Value::debugString() const {
    std::string out;
    appendDebug(out, *this);
    return out;
}

const char* typeName(Value::Type type) {
    switch (type) {
        case Value::Type::Null:
            return "null";
        case Value::Type::Bool:
            return "bool";
        case Value::Type::Int32:
            return "int32";
        case Value::Type::Int64:
            return "int64";
        case Value::Type::Float64:
            return "float64";
        case Value::Type::String:
            return "string";
        case Value::Type::Uint8List:
            return "uint8 list";
        case Value::Type::Int32List:
            return "int32 list";
        case Value::Type::Int64List:
            return "int64 list";
        case Value::Type::Float64List:
            return "float64 list";
        case Value::Type::List:
            return "list";
        case Value::Type::Map:
            return "map";
    }
    // Reached only when type holds a number outside the enumerators.
    return "?";
}

}  // namespace fenk

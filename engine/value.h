#pragma once
// The value model of the standard message codec: what travels over method
// channels and what native libraries post to receive ports. Strings are UTF-8
// std::string (no conversion on the hot path; QString only at the edges).
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace fenk {

struct MapEntry;

class Value {
public:
    enum class Type {
        Null,
        Bool,
        Int32,
        Int64,
        Float64,
        String,
        Uint8List,
        Int32List,
        Int64List,
        Float64List,
        List,
        Map,
    };

    using Bytes = std::vector<uint8_t>;
    using Int32List = std::vector<int32_t>;
    using Int64List = std::vector<int64_t>;
    using Float64List = std::vector<double>;
    using List = std::vector<Value>;
    using Map = std::vector<MapEntry>;  // insertion order; keys may be any value

    // Defined below MapEntry: clang instantiates the storage with these
    // constructors and needs MapEntry complete there.
    Value();
    Value(std::nullptr_t);
    Value(bool b);
    Value(int32_t i);
    Value(int64_t i);
    Value(double d);
    Value(const char* s);
    Value(std::string s);
    Value(std::string_view s);
    Value(const QString& s);
    Value(Bytes b);
    Value(Int32List l);
    Value(Int64List l);
    Value(Float64List l);
    Value(List l);
    Value(Map m);
    // Other integer types (qint64, size_t, ...): 32-bit signed ones stay int32,
    // the rest become int64.
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value(T i) {
        if constexpr (std::is_signed_v<T> && sizeof(T) <= 4)
            v_.template emplace<int32_t>(i);
        else
            v_.template emplace<int64_t>(i);
    }

    // Builders that read well at call sites: Value::map({{"a", 1}, {"b", "x"}}).
    static Value map(std::initializer_list<MapEntry> entries);
    static Value list(std::initializer_list<Value> items);

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int32 || type() == Type::Int64; }
    bool isDouble() const { return type() == Type::Float64; }
    bool isString() const { return type() == Type::String; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    // Lenient readers: a value of another kind yields the fallback.
    bool toBool(bool fallback = false) const;
    int64_t toInt64(int64_t fallback = 0) const;  // int32 or int64
    double toDouble(double fallback = 0) const;   // float64, int32 or int64
    const std::string& toString() const;          // empty unless a string
    QString toQString() const;

    // Checked access: throws std::bad_variant_access on another kind.
    template <typename T>
    const T& as() const {
        return std::get<T>(v_);
    }
    template <typename T>
    T& as() {
        return std::get<T>(v_);
    }
    template <typename T>
    const T* getIf() const {
        return std::get_if<T>(&v_);
    }
    template <typename T>
    T* getIf() {
        return std::get_if<T>(&v_);
    }

    // Empty containers for other kinds, so loops need no checks.
    const List& asList() const;
    const Map& asMap() const;
    const Bytes& asBytes() const;

    // Map lookup by string key (first match); nullptr when absent or not a map.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Map lookup that yields a null value when absent.
    const Value& operator[](std::string_view key) const;
    // Appends (or replaces) a string-keyed entry; turns a null value into a map.
    Value& set(std::string_view key, Value value);
    // Appends to a list (turning a null value into one); returns the new element.
    Value& push(Value value);
    size_t size() const;  // elements of a list, map, string or typed list

    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

    // Short readable form for test messages and logs, e.g. {"a": 1, "b": [true]}.
    std::string debugString() const;

private:
    using Storage = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, Bytes,
                                 Int32List, Int64List, Float64List, List, Map>;
    Storage v_;
};

struct MapEntry {
    Value key;
    Value value;
    friend bool operator==(const MapEntry& a, const MapEntry& b) {
        return a.key == b.key && a.value == b.value;
    }
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(int32_t i) : v_(i) {}
inline Value::Value(int64_t i) : v_(i) {}
inline Value::Value(double d) : v_(d) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(const QString& s) : v_(s.toStdString()) {}
inline Value::Value(Bytes b) : v_(std::move(b)) {}
inline Value::Value(Int32List l) : v_(std::move(l)) {}
inline Value::Value(Int64List l) : v_(std::move(l)) {}
inline Value::Value(Float64List l) : v_(std::move(l)) {}
inline Value::Value(List l) : v_(std::move(l)) {}
inline Value::Value(Map m) : v_(std::move(m)) {}

const char* typeName(Value::Type type);

}  // namespace fenk

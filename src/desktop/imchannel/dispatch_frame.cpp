/*
 * Provides the building blocks of a dispatcher row: reading an argument from the map by key,
 * converting it to the C type the core takes, and running the core in one of four ways that all
 * yield a task with a Value. Converted text is handed out as pointers from the caller's Arena. An
 * argument that cannot be converted raises ArgumentError.
 */
#include "desktop/imchannel/dispatch_frame.h"

#include "imsdk/value_json.h"

#include <cmath>
#include <limits>

namespace fenk::imchannel {

using imsdk::JsonEncodeError;
using imsdk::textForm;
using imsdk::valueToJson;
namespace {

const Value& entry(const ArgMap& args, const char* key) {
    // A shared null stands in for an absent key, so callers treat absent and null alike; it is
    // static because a reference to it is returned.
    static const Value none;
    const Value* v = args.find(key);
    return v ? *v : none;
}

// The integer part of a number, true as 1, false and none as 0; anything else
// (a text, a list, NaN) is an ArgumentError.
int64_t integerOf(const ArgMap& args, const char* key) {
    const Value& v = entry(args, key);
    switch (v.type()) {
        case Value::Type::Null:
            return 0;
        case Value::Type::Bool:
            return v.as<bool>() ? 1 : 0;
        case Value::Type::Int32:
        case Value::Type::Int64:
            return v.toInt64();
        case Value::Type::Float64: {
            // Rounds toward zero: 3.9 gives 3 and -3.9 gives -3.
            const double d = std::trunc(v.as<double>());
            // NaN would fail both range checks below, and casting it to an integer is undefined.
            if (std::isnan(d))
                throw ArgumentError(std::string("argument \"") + key + "\" is not a number");
            // As a double this limit is exactly 2^63, one above the largest int64_t, so the test
            // needs >=. Values out of range, infinities included, are clamped because the cast
            // would be undefined for them.
            if (d >= 9.223372036854775807e18) return std::numeric_limits<int64_t>::max();
            if (d <= -9.223372036854775808e18) return std::numeric_limits<int64_t>::min();
            return static_cast<int64_t>(d);
        }
        default:
            throw ArgumentError(std::string("argument \"") + key + "\" must be an integer, not " +
                                typeName(v.type()));
    }
}

}  // namespace

Value withoutManager(const ArgMap& args) {
    Value::Map out;
    for (const auto& e : args.asMap()) {
        if (e.key.isString() && e.key.toString() == "ManagerName") continue;
        // Keys are not merged: two that end up with the same text both stay in the list.
        out.push_back({e.key.isString() ? e.key : Value(textForm(e.key)), e.value});
    }
    return Value(std::move(out));
}

std::string nextSyncOp() {
    // Touched on the UI thread only, like the rest of the bridge.
    static int64_t counter = 0;
    // Incremented first, so the first id is "sync-1".
    return "sync-" + std::to_string(++counter);
}

namespace dispatch_frame {

const char* asText(Arena& arena, const ArgMap& args, const char* key) {
    return arena.str(textForm(entry(args, key)));
}

const char* asJson(Arena& arena, const ArgMap& args, const char* key) {
    const Value& v = entry(args, key);
    // Absent or null gives an empty text, not the JSON word null.
    if (v.isNull()) return arena.str(std::string());
    try {
        return arena.str(valueToJson(v).dump());
    } catch (const JsonEncodeError& e) {
        throw ArgumentError(std::string("argument \"") + key + "\": " + e.what());
    }
}

int toInt(const ArgMap& args, const char* key) {
    // Beyond 32 bits only the low 32 bits are kept, as a C cast does.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(integerOf(args, key))));
}

long long toInt64(const ArgMap& args, const char* key) {
    return integerOf(args, key);
}

double toReal(const ArgMap& args, const char* key) {
    const Value& v = entry(args, key);
    if (v.isNull()) return 0.0;
    // Stricter than the integer conversions, since a bool is refused; NaN is not checked for.
    if (v.isInt() || v.isDouble()) return v.toDouble();
    throw ArgumentError(std::string("argument \"") + key + "\" must be a number, not " +
                        typeName(v.type()));
}

const char* wholeMap(Arena& arena, const ArgMap& args) {
    try {
        return arena.str(valueToJson(withoutManager(args)).dump());
    } catch (const JsonEncodeError& e) {
        throw ArgumentError(std::string("arguments: ") + e.what());
    }
}

Pending callAsync(OpenIMNative& native, OpenIMNative::AsyncInvoke invoke) {
    auto pending = native.call(std::move(invoke));
    // The core's text is passed on as it is, without being parsed as JSON.
    std::string data = co_await std::move(pending);
    co_return Value(std::move(data));
}

Pending callSend(OpenIMNative& native, ProgressFn progress, OpenIMNative::SendInvoke invoke) {
    auto pending = native.callSend(std::move(invoke), std::move(progress));
    std::string data = co_await std::move(pending);
    co_return Value(std::move(data));
}

Pending callSync(OpenIMNative& native, OpenIMNative::SyncInvoke invoke) {
    // Nothing is awaited, so the core runs on the calling thread and blocks it. An exception is
    // kept in the task and appears when that is awaited.
    co_return Value(native.sync(invoke).toStdString());
}

Pending callSyncInt([[maybe_unused]] OpenIMNative& native,
                    std::function<long long(const char* op)> invoke) {
    // Owns the id's text only until this function ends, so invoke must not keep the pointer.
    Arena arena;
    const char* op = arena.str(nextSyncOp());
    co_return Value(static_cast<int64_t>(invoke(op)));
}

}  // namespace dispatch_frame
}  // namespace fenk::imchannel

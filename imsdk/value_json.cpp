#include "imsdk/value_json.h"

#include <cmath>

namespace fenk::imsdk {
namespace {

Json finite(double d) {
    if (!std::isfinite(d)) throw JsonEncodeError("a number that is not finite cannot be JSON");
    return d;
}

template <typename List>
Json arrayOf(const List& list) {
    Json out = Json::array();
    for (const auto& item : list) {
        if constexpr (std::is_floating_point_v<std::decay_t<decltype(item)>>)
            out.push_back(finite(item));
        else
            out.push_back(item);
    }
    return out;
}

}  // namespace

Json valueToJson(const Value& value) {
    switch (value.type()) {
        case Value::Type::Null:
            return nullptr;
        case Value::Type::Bool:
            return value.as<bool>();
        case Value::Type::Int32:
            return value.as<int32_t>();
        case Value::Type::Int64:
            return value.as<int64_t>();
        case Value::Type::Float64:
            return finite(value.as<double>());
        case Value::Type::String:
            return value.as<std::string>();
        case Value::Type::Uint8List:
            return arrayOf(value.as<Value::Bytes>());
        case Value::Type::Int32List:
            return arrayOf(value.as<Value::Int32List>());
        case Value::Type::Int64List:
            return arrayOf(value.as<Value::Int64List>());
        case Value::Type::Float64List:
            return arrayOf(value.as<Value::Float64List>());
        case Value::Type::List: {
            Json out = Json::array();
            for (const auto& item : value.asList()) out.push_back(valueToJson(item));
            return out;
        }
        case Value::Type::Map: {
            Json out = Json::object();
            for (const auto& entry : value.asMap()) {
                if (!entry.key.isString())
                    throw JsonEncodeError("a map key that is not text cannot be JSON: " +
                                          entry.key.debugString());
                out[entry.key.toString()] = valueToJson(entry.value);
            }
            return out;
        }
    }
    return nullptr;
}

Value jsonToValue(const Json& json) {
    switch (json.type()) {
        case Json::value_t::boolean:
            return json.get<bool>();
        case Json::value_t::number_integer:
            return json.get<int64_t>();
        case Json::value_t::number_unsigned:
            return static_cast<int64_t>(json.get<uint64_t>());
        case Json::value_t::number_float:
            return json.get<double>();
        case Json::value_t::string:
            return json.get<std::string>();
        case Json::value_t::array: {
            Value::List list;
            for (const auto& item : json) list.push_back(jsonToValue(item));
            return Value(std::move(list));
        }
        case Json::value_t::object: {
            Value::Map map;
            for (const auto& [key, item] : json.items())
                map.push_back({Value(key), jsonToValue(item)});
            return Value(std::move(map));
        }
        default:
            return {};
    }
}

std::string textForm(const Value& value) {
    switch (value.type()) {
        case Value::Type::Null:
            return {};
        case Value::Type::String:
            return value.toString();
        case Value::Type::Bool:
            return value.as<bool>() ? "true" : "false";
        case Value::Type::Int32:
            return std::to_string(value.as<int32_t>());
        case Value::Type::Int64:
            return std::to_string(value.as<int64_t>());
        case Value::Type::Float64: {
            const double d = value.as<double>();
            if (std::isnan(d)) return "NaN";
            if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
            return Json(d).dump();
        }
        default:
            return valueToJson(value).dump();
    }
}

}  // namespace fenk::imsdk

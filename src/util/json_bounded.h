#pragma once
// Parsing JSON from outside with a nesting limit. nlohmann's parser itself is
// not recursive, but copying and dumping a value are: a small text nested a
// few thousand levels deep would overflow the stack there. A SAX pass refuses
// such text before any value is built.
#include "util/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace fenk {

// Deeper than anything our peers write, far below what overflows the stack.
constexpr int kMaxJsonDepth = 128;

namespace json_bounded_detail {

// Only counts nesting; stops the parse at the first level too deep.
class DepthCheck : public nlohmann::json_sax<Json> {
public:
    explicit DepthCheck(int maxDepth) : maxDepth_(maxDepth) {}
    bool tooDeep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool enter() {
        if (++depth_ <= maxDepth_) return true;
        tooDeep = true;
        return false;
    }
    bool leave() {
        --depth_;
        return true;
    }
    int maxDepth_;
    int depth_ = 0;
};

}  // namespace json_bounded_detail

// True when text nests arrays and objects no deeper than maxDepth (text that
// is not JSON at all passes: the real parse refuses it).
inline bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth) {
    json_bounded_detail::DepthCheck check(maxDepth);
    Json::sax_parse(text.begin(), text.end(), &check, nlohmann::json::input_format_t::json,
                    false);
    return !check.tooDeep;
}

// The parsed value, or nullopt with the reason in why (when given): not JSON,
// or nested deeper than maxDepth.
inline std::optional<Json> parseJsonBounded(std::string_view text, std::string* why = nullptr,
                                            int maxDepth = kMaxJsonDepth) {
    if (!jsonDepthWithin(text, maxDepth)) {
        if (why) *why = "JSON nested deeper than " + std::to_string(maxDepth) + " levels";
        return std::nullopt;
    }
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        if (why) *why = "not JSON";
        return std::nullopt;
    }
    return value;
}

// As Json::parse(text, nullptr, false): a discarded value when the text is
// not JSON or nests too deep.
inline Json parseJsonOrDiscarded(std::string_view text, int maxDepth = kMaxJsonDepth) {
    auto value = parseJsonBounded(text, nullptr, maxDepth);
    return value ? std::move(*value) : Json(Json::value_t::discarded);
}

}  // namespace fenk

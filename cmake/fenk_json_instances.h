#pragma once
// The JSON type's common code, compiled once in libfenk_instances instead of in
// every translation unit that parses, dumps, copies or walks a value: nearly
// every unity batch used the same parser, lexer, serializer and container
// members, and generating them again per batch was a large share of the
// build's code generation. The shared header declares them extern here; the
// optimiser still sees their bodies and may inline the small ones.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// X is "extern template" for the declarations and "template" for the one
// definition (cmake/instances/*.cpp), so the two lists cannot drift apart.
// The value type and its containers, then the text readers and writer: two
// lists, so the one copy is compiled as two files that build side by side.
#define FENK_JSON_VALUE_INSTANCES(X)                                                            \
    X class nlohmann::basic_json<nlohmann::ordered_map>;                                        \
    X class std::vector<nlohmann::ordered_json>;                                                \
    X struct nlohmann::ordered_map<std::string, nlohmann::ordered_json, std::less<>>;           \
    X class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;

#define FENK_JSON_TEXT_INSTANCES(X)                                                             \
    X class nlohmann::detail::serializer<nlohmann::ordered_json>;                               \
    X class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;                      \
    X class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;             \
    X class nlohmann::detail::lexer<nlohmann::ordered_json,                                     \
                                    nlohmann::detail::iterator_input_adapter<const char*>>;     \
    X class nlohmann::detail::parser<nlohmann::ordered_json,                                    \
                                     nlohmann::detail::iterator_input_adapter<const char*>>;    \
    X class nlohmann::detail::lexer<nlohmann::ordered_json,                                     \
                                    nlohmann::detail::iterator_input_adapter<                   \
                                        std::string::const_iterator>>;                          \
    X class nlohmann::detail::parser<nlohmann::ordered_json,                                    \
                                     nlohmann::detail::iterator_input_adapter<                  \
                                         std::string::const_iterator>>;

#define FENK_JSON_INSTANCES(X) \
    FENK_JSON_VALUE_INSTANCES(X) \
    FENK_JSON_TEXT_INSTANCES(X)

// Only where the optimiser runs: an extern list makes the compiler
// instantiate every listed member's body in each translation unit so it can
// inline them, a fixed cost of seconds per file; without the optimiser
// nothing is inlined, and code built that way (the sanitizer build's test
// code) gained nothing from the list, so it keeps its own copies.
#ifdef __OPTIMIZE__
FENK_JSON_INSTANCES(extern template)
#endif

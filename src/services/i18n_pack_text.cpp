// The library is built with its threads on; its headers must see the same.
#define SIMDJSON_THREADS_ENABLED 1
#include "services/i18n_pack_text.h"

#include <simdjson.h>

namespace fenk::i18n::detail {
namespace {

namespace dom = simdjson::dom;

// A flat pack is one object deep; anything deeper is not ours to read.
constexpr size_t kFlatDepth = 2;

QString textOf(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

std::optional<std::vector<std::pair<QString, QString>>> flatTextsOf(const QByteArray& bytes) {
    dom::parser parser;
    if (parser.allocate(size_t(bytes.size()), kFlatDepth) != simdjson::SUCCESS) return std::nullopt;
    dom::element root;
    if (parser.parse(bytes.constData(), size_t(bytes.size()), true).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    std::vector<std::pair<QString, QString>> texts;
    texts.reserve(object.size());
    for (const dom::key_value_pair field : object) {
        std::string_view text;
        if (field.value.get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
        texts.emplace_back(textOf(field.key), textOf(text));
    }
    return texts;
}

}  // namespace fenk::i18n::detail

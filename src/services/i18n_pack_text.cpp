// The library is built with its threads on; its headers must see the same.
#define SIMDJSON_THREADS_ENABLED 1
#include "services/i18n_pack_text.h"

#include "util/json.h"

#include <simdjson.h>

#include <cstring>
#include <string_view>

namespace fenk::i18n::detail {
namespace {

namespace ondemand = simdjson::ondemand;

static_assert(kReadPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

// A flat pack is one object deep; anything deeper is not ours to read.
constexpr size_t kFlatDepth = 2;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The span of a string token [open quote, close quote] of source. Most texts
// carry no escape and are used where they lie; the others are unescaped by the
// general JSON reader into out.unescaped. False when the string is not valid.
bool spanOf(const char* source, const char* open, const char* close, QByteArray& unescaped,
            TextSpan& span) {
    const char* body = open + 1;
    const size_t size = size_t(close - body);
    if (!std::memchr(body, '\\', size)) {
        // Without escapes a quote inside would end the string early.
        if (std::memchr(body, '"', size)) return false;
        span = {quint32(body - source), quint32(size), kSourceChunk};
        return true;
    }
    const Json text = Json::parse(open, close + 1, nullptr, false);
    if (!text.is_string()) return false;
    const std::string& value = text.get_ref<const std::string&>();
    span = {quint32(unescaped.size()), quint32(value.size()), kUnescapedChunk};
    unescaped.append(value.data(), qsizetype(value.size()));
    return true;
}

const char* skipSpaces(const char* from, const char* to) {
    while (from < to && isSpace(*from)) ++from;
    return from;
}

// Whether [from, to) holds spaces only, or spaces around the one separator.
bool onlySpaces(const char* from, const char* to) {
    return skipSpaces(from, to) == to;
}
bool onlySeparator(const char* from, const char* to, char separator) {
    from = skipSpaces(from, to);
    return from < to && *from == separator && onlySpaces(from + 1, to);
}

}  // namespace

std::optional<FlatTexts> flatTextsOf(const QByteArray& bytes) {
    if (bytes.size() > kMaxPackBytes) return std::nullopt;
    FlatTexts out;
    out.source = bytes;
    if (out.source.capacity() - out.source.size() < kReadPadding) {
        QByteArray padded;
        padded.reserve(bytes.size() + kReadPadding);
        padded.append(bytes);
        out.source = std::move(padded);
    }
    const char* source = out.source.constData();
    const size_t size = size_t(out.source.size());

    // About one text in every few dozen bytes: reserved, not touched until used.
    out.texts.reserve(size / 32 + 1);
    ondemand::parser parser;
    if (parser.allocate(size, kFlatDepth) != simdjson::SUCCESS) return std::nullopt;
    ondemand::document doc;
    const simdjson::padded_string_view view(source, size, size_t(out.source.capacity()));
    if (parser.iterate(view).get(doc) != simdjson::SUCCESS) return std::nullopt;
    ondemand::object object;
    if (doc.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    // The reader checks only what is read: the bytes between the tokens are
    // checked here, so what it takes is exactly a flat object of texts.
    const char* end = source + size;
    const char* brace = skipSpaces(source, end);
    if (brace == end || *brace != '{') return std::nullopt;
    const char* after = brace + 1;  // just past the last token read
    for (auto member : object) {
        ondemand::field field;
        if (std::move(member).get(field) != simdjson::SUCCESS) return std::nullopt;
        const std::string_view token = field.value().raw_json_token();
        // A string token runs from its quote to its closing quote and the spaces after it.
        if (token.empty() || token.front() != '"') return std::nullopt;
        const char* textOpen = token.data();
        const char* textClose = token.data() + token.size() - 1;
        while (textClose > textOpen && isSpace(*textClose)) --textClose;
        if (textClose == textOpen || *textClose != '"') return std::nullopt;
        // The key's closing quote comes before the colon in front of the value.
        const char* keyOpen = field.key().raw() - 1;
        const char* keyClose = textOpen - 1;
        while (keyClose > keyOpen && isSpace(*keyClose)) --keyClose;
        if (keyClose == keyOpen || *keyClose != ':') return std::nullopt;
        --keyClose;
        while (keyClose > keyOpen && isSpace(*keyClose)) --keyClose;
        if (keyClose == keyOpen || *keyClose != '"') return std::nullopt;
        const bool first = out.texts.empty();
        if (first ? !onlySpaces(after, keyOpen) : !onlySeparator(after, keyOpen, ','))
            return std::nullopt;
        after = textClose + 1;
        FlatText text;
        if (!spanOf(source, keyOpen, keyClose, out.unescaped, text.key) ||
            !spanOf(source, textOpen, textClose, out.unescaped, text.text))
            return std::nullopt;
        out.texts.push_back(text);
    }
    // Only the closing brace and spaces may follow the last text.
    if (!onlySeparator(after, end, '}')) return std::nullopt;
    return out;
}

}  // namespace fenk::i18n::detail

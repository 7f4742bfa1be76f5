#pragma once
// Internal: a language pack's flat object of texts read in one pass, in place.
#include <QByteArray>

#include <optional>
#include <vector>

namespace fenk::i18n::detail {

// The largest pack read (the packs we ship are near 120 KiB); a larger one,
// from the server or a damaged cache, is refused.
constexpr qsizetype kMaxPackBytes = 8 * 1024 * 1024;

// Bytes the one-pass reader may read past the end of a text. A buffer whose
// capacity leaves them is read where it lies; any other is copied first.
constexpr qsizetype kReadPadding = 64;

// Where a key or a text lies as UTF-8: bytes [at, at + size) of one of the
// buffers that hold a pack's texts.
struct TextSpan {
    quint32 at = 0;
    quint32 size = 0;
    quint32 chunk = 0;
};

// The buffers of a pack read in one pass: the bytes read, and the texts that
// were written with escapes, unescaped.
constexpr quint32 kSourceChunk = 0;
constexpr quint32 kUnescapedChunk = 1;

struct FlatText {
    TextSpan key;
    TextSpan text;
};

struct FlatTexts {
    QByteArray source;     // the bytes read (shared with the caller's, or a padded copy)
    QByteArray unescaped;  // the texts that were written with escapes
    std::vector<FlatText> texts;
};

// Every key and text of a JSON object whose values are all texts, in the
// order written (a repeated key appears each time). nullopt for anything
// else (not JSON, not an object, a value of another kind, more than
// kMaxPackBytes): the general reader then decides.
std::optional<FlatTexts> flatTextsOf(const QByteArray& bytes);

}  // namespace fenk::i18n::detail

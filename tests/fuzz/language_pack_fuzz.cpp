// Language packs read in one pass, against the general JSON reader: whatever
// the text, what the one-pass reader takes, the general reader reads alike
// (same texts, same key order); the rest is left to the general reader.
#include "services/i18n_pack.h"
#include "services/i18n_pack_text.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk::i18n::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!flatTextsOf(text)) return 0;
    const auto general = Pack::fromAnyJson(text);
    const auto fast = Pack::fromJson(text);
    if (!general || !fast || !(*fast == *general)) std::abort();
    return 0;
}

// The codec's decoders: the first byte picks the value, method-call or reply
// decoder for the rest. Whatever decodes must encode again, read back as the
// same thing, and re-encode to the very same bytes from then on.
#include "engine/standard_codec.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk;

namespace {

[[noreturn]] void fuzzFailure(const char* what) {
    __builtin_printf("codec round trip broken: %s\n", what);
    std::abort();
}

// Sizes written longer than needed are read (the format does not forbid
// them) and written back short, and an integer that fits is written in the
// 32-bit form, so the first re-encoding may be shorter than the input and
// equal only in canonical form; from there on it must be stable.
void checkValue(QByteArrayView input, const Value& decoded) {
    const QByteArray again = codec::encode(decoded);
    if (again.size() > input.size()) fuzzFailure("value re-encodes longer than its input");
    if (codec::encode(codec::decode(again)) != again) fuzzFailure("value reads back different");
}

void checkCall(QByteArrayView input, const MethodCall& call) {
    const QByteArray again = codec::encodeMethodCall(call.method, call.arguments);
    if (again.size() > input.size()) fuzzFailure("call re-encodes longer than its input");
    const MethodCall back = codec::decodeMethodCall(again);
    if (back.method != call.method || codec::encode(back.arguments) != codec::encode(call.arguments))
        fuzzFailure("call reads back different");
}

void checkEnvelope(QByteArrayView input, const Envelope& env) {
    QByteArray again;
    switch (env.kind) {
        case Envelope::Kind::Success:
            again = codec::encodeSuccess(env.value);
            break;
        case Envelope::Kind::Error:
            again = codec::encodeError(env.error.code, env.error.message, env.error.details);
            break;
        case Envelope::Kind::NotImplemented:
            if (!input.isEmpty()) fuzzFailure("bytes read as an empty reply");
            return;
    }
    if (again.size() > input.size()) fuzzFailure("reply re-encodes longer than its input");
    const Envelope back = codec::decodeEnvelope(again);
    if (back.kind != env.kind || codec::encode(back.value) != codec::encode(env.value) ||
        back.error.code != env.error.code || back.error.message != env.error.message ||
        codec::encode(back.error.details) != codec::encode(env.error.details))
        fuzzFailure("reply reads back different");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    try {
        switch (data[0] % 3) {
            case 0:
                checkValue(input, codec::decode(input));
                break;
            case 1:
                checkCall(input, codec::decodeMethodCall(input));
                break;
            default:
                checkEnvelope(input, codec::decodeEnvelope(input));
                break;
        }
    } catch (const CodecError&) {
        // Refused cleanly: the only outcome allowed besides a value.
    }
    return 0;
}

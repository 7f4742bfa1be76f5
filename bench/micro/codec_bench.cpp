// Standard codec on the IM channel's hot path: a typical message record as a
// success reply, and a typical method call.
#include "engine/standard_codec.h"

#include <benchmark/benchmark.h>

namespace {

// Times the codec over one fixed message in four ways: a reply encoded and decoded, encoded alone,
// decoded alone, and a method call there and back. The message is built before each timed loop, so
// building it is not measured. Results go through DoNotOptimize, without which the compiler could
// drop work whose result is unused.
fenk::Value typicalMessage() {
    using fenk::Value;
    // The fields mix strings, plain ints, 64-bit ints, bools, nested maps and an empty list. The
    // int64_t matters for the times: 1765700000123 does not fit in 32 bits. Adding or resizing a
    // field shifts the figures of all four benchmarks, since the method call nests this message
    // too.
    return Value::map({
        {"clientMsgID", "8c2f1a7e4b0d4f3a9e61c5d2b7a8f901"},
        {"serverMsgID", "f3a9e61c5d2b7a8f9018c2f1a7e4b0d4"},
        {"createTime", int64_t(1765700000123)},
        {"sendTime", int64_t(1765700000456)},
        {"sessionType", 1},
        {"sendID", "u_1048576"},
        {"recvID", "u_2097152"},
        {"groupID", ""},
        {"contentType", 101},
        {"senderNickname", "Ann Example"},
        {"senderFaceUrl", "https://example.invalid/faces/1048576.png"},
        {"seq", int64_t(48213)},
        {"isRead", false},
        {"status", 2},
        {"ex", R"({"burn":0,"caption":"","fromChannel":false})"},
        {"textElem", Value::map({{"content", "Hello there! Are we still on for tomorrow at 10?"}})},
        {"atUserIDList", Value::list({})},
        {"attachedInfoElem", Value::map({{"isPrivateChat", false}, {"burnDuration", 0}})},
    });
}

void BM_EncodeDecodeMessageReply(benchmark::State& state) {
    const fenk::Value message = typicalMessage();
    size_t bytes = 0;
    for (auto _ : state) {
        QByteArray encoded = fenk::codec::encodeSuccess(message);
        fenk::Envelope env = fenk::codec::decodeEnvelope(encoded);
        benchmark::DoNotOptimize(env);
        // A round trip counts its bytes once, though they are both written and read.
        bytes += static_cast<size_t>(encoded.size());
    }
    // The library expects the total over all iterations here and divides by the time itself.
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_EncodeDecodeMessageReply);

void BM_EncodeMessageReply(benchmark::State& state) {
    const fenk::Value message = typicalMessage();
    for (auto _ : state) benchmark::DoNotOptimize(fenk::codec::encodeSuccess(message));
}
BENCHMARK(BM_EncodeMessageReply);

void BM_DecodeMessageReply(benchmark::State& state) {
    // Encoded once, outside the loop, so the figure is decoding alone.
    const QByteArray encoded = fenk::codec::encodeSuccess(typicalMessage());
    for (auto _ : state) benchmark::DoNotOptimize(fenk::codec::decodeEnvelope(encoded));
}
BENCHMARK(BM_DecodeMessageReply);

void BM_EncodeDecodeMethodCall(benchmark::State& state) {
    const fenk::Value args = fenk::Value::map({{"ManagerName", "messageManager"},
                                               {"operationID", "1765700000123-42"},
                                               {"message", typicalMessage()},
                                               {"userID", "u_2097152"},
                                               {"groupID", ""},
                                               {"offlinePushInfo", fenk::Value()}});
    for (auto _ : state) {
        QByteArray call = fenk::codec::encodeMethodCall("sendMessage", args);
        benchmark::DoNotOptimize(fenk::codec::decodeMethodCall(call));
    }
}
BENCHMARK(BM_EncodeDecodeMethodCall);

}  // namespace

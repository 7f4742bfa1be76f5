// Standard codec: round trips of every value kind and reply form, exact wire
// bytes where the layout matters (sizes, alignment), and malformed input.
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using fenk::CodecError;
using fenk::Envelope;
using fenk::Value;
namespace codec = fenk::codec;

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// Spaced hex text, so that a failed comparison prints readable bytes.
std::string toHex(const QByteArray& b) {
    return b.toHex(' ').toStdString();
}

// 300 entries push the count past 253, the largest that fits the one-byte size form, so the map
// header needs the longer one: fe 2c 01.
Value bigMap() {
    Value m;
    for (int i = 0; i < 300; ++i) m.set("k" + std::to_string(i), Value(i));
    return m;
}

}  // namespace

TEST(StandardCodec, RoundTripsEveryValueKind) {
    struct Case {
        const char* name;
        Value value;
    };
    // The string lengths sit on both sides of the two switches in the size prefix: 253 is the last
    // to fit one byte, 254 the first to need fe and a uint16, 65535 the last uint16, and 65536 the
    // first to need ff and a uint32.
    const std::vector<Case> cases = {
        {"null", Value()},
        {"true", Value(true)},
        {"false", Value(false)},
        {"int32 min", Value(std::numeric_limits<int32_t>::min())},
        {"int32 max", Value(std::numeric_limits<int32_t>::max())},
        {"int64 min", Value(std::numeric_limits<int64_t>::min())},
        {"int64 max", Value(std::numeric_limits<int64_t>::max())},
        {"float64", Value(-3.25e-300)},
        {"float64 inf", Value(std::numeric_limits<double>::infinity())},
        {"float64 nan", Value(std::nan(""))},
        {"empty string", Value("")},
        {"utf-8 string", Value("héllo 世界 🙂")},
        {"string of 253", Value(std::string(253, 'a'))},
        {"string of 254", Value(std::string(254, 'b'))},
        {"string of 65535", Value(std::string(65535, 'c'))},
        {"string of 65536", Value(std::string(65536, 'd'))},
        {"uint8 list", Value(Value::Bytes{0, 1, 254, 255})},
        {"empty uint8 list", Value(Value::Bytes{})},
        {"int32 list", Value(Value::Int32List{-1, 0, 7})},
        {"int64 list", Value(Value::Int64List{std::numeric_limits<int64_t>::min(), 5})},
        {"float64 list", Value(Value::Float64List{0.5, -1e9})},
        {"float64 list with nan", Value(Value::Float64List{std::nan(""), 1.0})},
        {"empty list", Value(Value::List{})},
        {"nested list",
         Value::list({1, "two", Value::list({3.0, Value()}), Value::map({{"x", 1}})})},
        {"map keeps insertion order", Value::map({{"z", 1}, {"a", 2}, {"m", 3}})},
        {"map with non-string keys",
         Value::map({{1, "one"}, {Value(), true}, {Value::list({1}), 2.5}})},
        {"map of 300 entries", bigMap()},
        {"im-style record", Value::map({{"clientMsgID", "c1"},
                                        {"sendTime", int64_t(1700000000123)},
                                        {"contentType", 101},
                                        {"isRead", false},
                                        {"textElem", Value::map({{"content", "hello"}})},
                                        {"atUserIDList", Value::list({})}})},
    };
    for (const auto& c : cases) {
        QByteArray bytes = codec::encode(c.value);
        Value back;
        // A throw ends the whole test here, since there would be no decoded value to compare; the
        // checks below only record a failure and go on to the next case.
        ASSERT_NO_THROW(back = codec::decode(bytes)) << c.name;
        // The nan cases pass only because Value's equality treats two nans as equal, unlike plain
        // double comparison.
        EXPECT_EQ(back, c.value) << c.name << ": " << back.debugString();
        // Checked apart from equality so that a value coming back as another kind is reported as
        // such.
        EXPECT_EQ(back.type(), c.value.type()) << c.name;
    }
}

TEST(StandardCodec, WritesTheDocumentedBytes) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray expected;
    };
    // Multi-byte numbers are little-endian: -2 is 03 and then fe ff ff ff. Padding is counted from
    // the start of the message, not from the value's own tag: in the method call, the name takes
    // bytes 0 to 2 and the float64 tag byte 3, so four zeros bring the number to offset 8, where a
    // float64 on its own needs seven. An int64 is written in eight bytes only when it does not fit
    // int32, as with -2147483649, one below the minimum.
    const std::vector<Case> cases = {
        {"null", codec::encode(Value()), hex("00")},
        {"true/false", codec::encode(Value::list({true, false})), hex("0c020102")},
        {"int32", codec::encode(Value(-2)), hex("03feffffff")},
        {"int64", codec::encode(Value(int64_t(1) << 32)), hex("040000000001000000")},
        {"small int64 travels as int32", codec::encode(Value(int64_t(1))), hex("0301000000")},
        {"int64 at the int32 edge", codec::encode(Value(int64_t(-2147483649LL))),
         hex("04ffffff7fffffffff")},
        {"float64 aligned to 8", codec::encode(Value(1.0)),
         hex("0600000000000000000000000000f03f")},
        {"string", codec::encode(Value("hi")), hex("07026869")},
        {"size 254 uses uint16", codec::encode(Value(std::string(254, 'a'))).left(4),
         hex("07fefe00")},
        {"size 65536 uses uint32", codec::encode(Value(std::string(65536, 'a'))).left(6),
         hex("07ff00000100")},
        {"uint8 list", codec::encode(Value(Value::Bytes{1, 2})), hex("08020102")},
        {"int32 list aligned to 4", codec::encode(Value(Value::Int32List{1, 2})),
         hex("0902000001000000"
             "02000000")},
        {"int64 list aligned to 8", codec::encode(Value(Value::Int64List{1})),
         hex("0a01000000000000"
             "0100000000000000")},
        {"float64 list aligned to 8", codec::encode(Value(Value::Float64List{1.0})),
         hex("0b01000000000000"
             "000000000000f03f")},
        {"map", codec::encode(Value::map({{"a", 1}})),
         hex("0d01"
             "070161"
             "0301000000")},
        {"method call, alignment counts from the start", codec::encodeMethodCall("m", Value(1.0)),
         hex("07016d0600000000"
             "000000000000f03f")},
        {"success envelope", codec::encodeSuccess(Value(true)), hex("0001")},
        {"error envelope, null message", codec::encodeError("e", std::nullopt, Value()),
         hex("010701650000")},
        {"error envelope", codec::encodeError("e", std::string("m"), Value(1)),
         hex("0107016507016d0301000000")},
        {"not implemented", codec::encodeNotImplemented(), QByteArray()},
    };
    for (const auto& c : cases) EXPECT_EQ(toHex(c.bytes), toHex(c.expected)) << c.name;
}

TEST(StandardCodec, MethodCallsAndEnvelopesRoundTrip) {
    // A map holding both strings and integers, used as call arguments here and again as the
    // success value below.
    const Value args =
        Value::map({{"ManagerName", "conversationManager"}, {"offset", 0}, {"count", 20}});
    fenk::MethodCall call =
        codec::decodeMethodCall(codec::encodeMethodCall("getAllConversationList", args));
    EXPECT_EQ(call.method, "getAllConversationList");
    EXPECT_EQ(call.arguments, args);

    struct Case {
        const char* name;
        QByteArray bytes;
        Envelope::Kind kind;
        Value value;
        fenk::MethodError error;
    };
    // Each case also fills in the side that does not apply: a success must leave the error at its
    // defaults, and an error must leave the value null. An empty reply has no kind byte at all and
    // stands for not implemented, so it is a valid envelope.
    const std::vector<Case> cases = {
        {"success with map", codec::encodeSuccess(args), Envelope::Kind::Success, args, {}},
        {"success with null", codec::encodeSuccess(Value()), Envelope::Kind::Success, Value(), {}},
        {"error with details",
         codec::encodeError("10102", std::string("no such user"), Value::list({1})),
         Envelope::Kind::Error,
         Value(),
         {"10102", "no such user", Value::list({1})}},
        {"error without message",
         codec::encodeError("x"),
         Envelope::Kind::Error,
         Value(),
         {"x", std::nullopt, Value()}},
        {"empty reply", QByteArray(), Envelope::Kind::NotImplemented, Value(), {}},
    };
    for (const auto& c : cases) {
        Envelope env = codec::decodeEnvelope(c.bytes);
        EXPECT_EQ(env.kind, c.kind) << c.name;
        EXPECT_EQ(env.value, c.value) << c.name;
        EXPECT_EQ(env.error, c.error) << c.name;
    }
}

TEST(StandardCodec, MalformedInputFailsCleanly) {
    // Selects the decoder to run, because the same bytes can be valid for one and malformed for
    // another: an empty array is an error as a value but a proper envelope.
    enum Target { AsValue, AsCall, AsEnvelope };
    struct Case {
        const char* name;
        QByteArray bytes;
        Target target;
    };
    // Every entry must be refused with a CodecError. The size cases declare more than the input
    // has, as 07 05 68 does with five string bytes announced and one present. The 4G counts also
    // guard the arithmetic: 4294967295 items of 8 bytes overflow 32 bits. Among the strings, c3 28
    // lacks its continuation byte, c0 af is a two-byte spelling of a slash, and ed a0 80 encodes a
    // surrogate; none of them is valid UTF-8.
    std::vector<Case> cases = {
        {"empty value", QByteArray(), AsValue},
        {"unknown type byte 5", hex("05"), AsValue},
        {"unknown type byte 14", hex("0e"), AsValue},
        {"unknown type byte 255", hex("ff"), AsValue},
        {"int32 cut short", hex("030102"), AsValue},
        {"int64 cut short", hex("0401020304050607"), AsValue},
        {"float64 missing padding", hex("060000"), AsValue},
        {"float64 with non-zero padding", hex("0601000000000000000000000000f03f"), AsValue},
        {"int32 list with non-zero padding", hex("0901ab0001000000"), AsValue},
        {"float64 cut short", hex("06000000000000000000f0"), AsValue},
        {"string longer than input", hex("070568"), AsValue},
        {"string with missing uint16 size", hex("07fe01"), AsValue},
        {"string with missing uint32 size", hex("07ff010000"), AsValue},
        {"string size 4G with no bytes", hex("07ffffffffff"), AsValue},
        {"string not utf-8", hex("0702c328"), AsValue},
        {"string with overlong utf-8", hex("0702c0af"), AsValue},
        {"string with a surrogate", hex("0703eda080"), AsValue},
        {"uint8 list cut short", hex("080301"), AsValue},
        {"int32 list cut short", hex("0902000001000000"), AsValue},
        {"int64 list of 4G items", hex("0affffffffff000000"), AsValue},
        {"float64 list without padding", hex("0b01"), AsValue},
        {"list claims more items than bytes", hex("0c0500"), AsValue},
        {"list of 4G items", hex("0cffffffffff"), AsValue},
        {"list missing its items", hex("0c02"), AsValue},
        {"map with a key but no value", hex("0d01070161"), AsValue},
        {"map of 4G entries", hex("0dffffffffff0000"), AsValue},
        {"trailing byte after value", hex("0000"), AsValue},
        {"trailing bytes after list", hex("0c010000"), AsValue},
        {"call without arguments", hex("07016d"), AsCall},
        {"call with a number for a name", hex("030100000000"), AsCall},
        {"call with trailing bytes", hex("07016d0000"), AsCall},
        {"envelope with unknown kind", hex("0200"), AsEnvelope},
        {"success envelope without value", hex("00"), AsEnvelope},
        {"success envelope with trailing bytes", hex("000000"), AsEnvelope},
        {"error envelope without code", hex("01"), AsEnvelope},
        {"error envelope with int code", hex("0103010000000000"), AsEnvelope},
        {"error envelope with int message", hex("01070165030100000000"), AsEnvelope},
        {"error envelope missing details", hex("0107016500"), AsEnvelope},
        {"error envelope with trailing bytes", hex("01070165000000"), AsEnvelope},
    };
    // Nesting deeper than the limit would otherwise exhaust the stack.
    cases.push_back({"list nested past the limit",
                     QByteArray(100000, '\x0c') + QByteArray(1, '\x01'), AsValue});
    // Every two bytes open one map: the first 0d is the tag, the second a count of 13, and the
    // next pair begins that map's first key. The nesting therefore runs through keys rather than
    // values, 50000 levels deep.
    cases.push_back({"map nested past the limit", QByteArray(100000, '\x0d'), AsValue});
    // Every proper prefix of a rich message is truncated.
    const QByteArray whole = codec::encodeSuccess(Value::map({{"s", "text"},
                                                              {"d", 2.5},
                                                              {"l", Value(Value::Int64List{1, 2})},
                                                              {"n", Value::list({1, Value()})}}));
    std::vector<std::string> prefixNames;
    // The names are all built before any case is added, because a case keeps only the character
    // pointer: a later push_back could reallocate the vector and move short strings, leaving
    // earlier pointers dangling. Lengths start at 1, since the empty prefix is the valid
    // not-implemented reply, and stop before the full message, which decodes.
    for (int n = 1; n < whole.size(); ++n) prefixNames.push_back("prefix of " + std::to_string(n));
    for (int n = 1; n < whole.size(); ++n)
        cases.push_back({prefixNames[n - 1].c_str(), whole.left(n), AsEnvelope});

    for (const auto& c : cases) {
        // A copy with no spare bytes after it lets ASan catch any over-read.
        std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        // An empty vector may give a null pointer here, which a view of length 0 accepts.
        QByteArrayView view(exact.data(), static_cast<qsizetype>(exact.size()));
        try {
            switch (c.target) {
                case AsValue:
                    codec::decode(view);
                    break;
                case AsCall:
                    codec::decodeMethodCall(view);
                    break;
                case AsEnvelope:
                    codec::decodeEnvelope(view);
                    break;
            }
            // Reached only when the decoder returned normally, which is a failure for every case
            // in the table.
            ADD_FAILURE() << c.name << ": decoded without an error";
        } catch (const CodecError& e) {
            EXPECT_NE(std::string(e.what()).find("malformed"), std::string::npos)
                << c.name << ": " << e.what();
        } catch (const std::exception& e) {
            // An allocation error caused by trusting a huge declared count would end up here, so
            // refusing such input by running out of memory does not pass.
            ADD_FAILURE() << c.name << ": threw something other than CodecError: " << e.what();
        }
    }
}

TEST(StandardCodec, NestingUpToTheLimitDecodes) {
    QByteArray encoded;
    // 0c 01 is a list of one item, so each round wraps the final null in one more list. kMaxDepth
    // lists must still decode; the limit itself is allowed.
    for (int i = 0; i < fenk::codec::kMaxDepth; ++i) encoded += QByteArray::fromHex("0c01");
    encoded += QByteArray::fromHex("00");
    Value v = codec::decode(encoded);
    int depth = 0;
    // Walks down the first items until it meets something that is not a list, here the null. The
    // pointer leads into v, which has to outlive the loop.
    for (const Value* at = &v; at->isList(); at = &at->asList()[0]) ++depth;
    EXPECT_EQ(depth, fenk::codec::kMaxDepth);
}

TEST(StandardCodec, RandomGarbageNeverCrashes) {
    // Deterministic pseudo-random bytes biased towards valid type bytes.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps modulo 2^32, which is well defined, so the sequence is the same on
    // every platform and a failing round can be repeated.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int decoded = 0;
    for (int round = 0; round < 5000; ++round) {
        // Lengths run from 0 to 39. A length of 0 is a valid empty envelope and counts as decoded.
        std::vector<char> bytes(next() % 40);
        // Takes the high bits, since the low bits of such a generator repeat after short periods.
        // The results, 0 to 15, cover the type bytes 0 to 13 and two values beyond them.
        for (char& b : bytes) b = static_cast<char>((next() >> 24) % 16);
        try {
            codec::decodeEnvelope(
                QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
            ++decoded;
        } catch (const CodecError&) {
        }
    }
    // The count is only informative. The test fails through a crash or through an exception other
    // than CodecError, which the loop does not catch.
    SUCCEED() << decoded << " random inputs happened to be valid";
}

// Nested lists, innermost a null.
static Value nestedLists(int depth) {
    // Depth 0 gives the bare null, depth 2 gives a list holding a list holding null.
    Value v;
    for (int i = 0; i < depth; ++i) {
        Value::List outer;
        outer.push_back(std::move(v));  // an initializer list would copy the whole depth
        v = Value(std::move(outer));
    }
    return v;
}

// Encoding into an array that already has content must keep that content and take its length into
// account when padding.
TEST(StandardCodec, EncodeIntoAppendsAfterExistingBytes) {
    QByteArray out("abc");
    codec::encodeInto(out, Value(2.5));
    // Alignment counts from the array's start: tag at 3, padding to 8.
    EXPECT_EQ(toHex(out), "61 62 63 06 00 00 00 00 00 00 00 00 00 00 04 40");

    QByteArray grown("prefix");
    // Large enough to make the array grow while it is written. It holds only strings, int32 values
    // and containers, none of which are padded, so its bytes do not depend on where they start.
    // That is what allows the comparison with a separately encoded copy below; a float64 in here
    // would be padded differently after the six-byte prefix.
    const Value big = Value::list({std::string(5000, 'x'), bigMap()});
    codec::encodeInto(grown, big);
    EXPECT_TRUE(grown.startsWith("prefix"));
    QByteArray alone("prefix");
    alone.append(codec::encode(big));
    EXPECT_EQ(grown, alone);
}

TEST(StandardCodec, EncoderRefusesWhatTheDecoderCannotRead) {
    // c3 announces a continuation byte and 28 is not one; the decoder refuses the same pair in the
    // malformed table.
    const std::string notUtf8 = "\xc3\x28";
    struct Case {
        const char* name;
        std::function<void()> encode;
    };
    // Bad text is tried in each place a string can occur, as a value, key, item, method name,
    // error code and error message, because each has to be checked before it is written.
    const std::vector<Case> cases = {
        {"string not utf-8", [&] { codec::encode(Value(notUtf8)); }},
        {"map key not utf-8", [&] { codec::encode(Value::map({{Value(notUtf8), 1}})); }},
        {"string inside a list", [&] { codec::encode(Value::list({1, Value(notUtf8)})); }},
        {"method name not utf-8", [&] { codec::encodeMethodCall(notUtf8, Value()); }},
        {"error code not utf-8", [&] { codec::encodeError(notUtf8); }},
        {"error message not utf-8", [&] { codec::encodeError("e", notUtf8); }},
        {"lists nested past the limit",
         [&] { codec::encode(nestedLists(codec::kMaxDepth + 1)); }},
        {"maps nested past the limit", [&] {
             Value v;
             // Runs kMaxDepth + 1 times because of the <=, so this is one map too many, matching
             // the list case above. Each round moves the previous value into the new map and then
             // assigns v afresh.
             for (int i = 0; i <= codec::kMaxDepth; ++i) {
                 Value::Map outer;
                 outer.push_back(fenk::MapEntry{Value("k"), std::move(v)});
                 v = Value(std::move(outer));
             }
             codec::encodeSuccess(v);
         }},
    };
    for (const auto& c : cases) EXPECT_THROW(c.encode(), CodecError) << c.name;

    // Exactly at the limit, encoder and decoder must both accept, so the two agree on where
    // nesting ends.
    const Value deepest = nestedLists(codec::kMaxDepth);
    EXPECT_EQ(codec::decode(codec::encode(deepest)), deepest);
}

TEST(StandardCodec, DeclaredSizesCannotReserveMoreThanTheInputHolds) {
    // Each level declares as many items as there are bytes left: every count
    // fits on its own, but together they claim the same bytes over and over.
    const int total = 64 * 1024;
    struct Case {
        const char* name;
        char tag;
        int bytesPerItem;
    };
    // The divisor is the least an item can take up: one byte for a list item, two for a map entry,
    // which needs a key and a value.
    for (const Case c : {Case{"lists", '\x0c', 1}, Case{"maps", '\x0d', 2}}) {
        QByteArray input;
        // Each round writes a four-byte header: the tag, fe and a little-endian uint16 count. At
        // the first list level the count is 65536 - 0 - 4 = 65532, at the second 65528. For maps
        // the first count is 32766, again claiming 65532 bytes. The loop stops with four bytes
        // left.
        while (input.size() + 4 <= total - 4) {
            const auto left =
                static_cast<uint16_t>((total - input.size() - 4) / c.bytesPerItem);
            input += c.tag;
            input += '\xfe';
            input += static_cast<char>(left & 0xff);
            input += static_cast<char>(left >> 8);
        }
        // Fills up to exactly 64 KiB with zeros, which read as nulls, so that the declared counts
        // never exceed the bytes that follow them.
        input.append(total - input.size(), '\0');
        try {
            // The first header ends at byte 4 and the second at byte 8. The first has already
            // claimed all the remaining bytes, so the second count must fail as soon as it is
            // read. Checking the position matters, since an error for excessive depth would also
            // be a CodecError but would come further in.
            codec::decode(input);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const CodecError& e) {
            // Refused at the second level, before any deeper one reserved its items.
            EXPECT_NE(std::string(e.what()).find("at byte 8:"), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

/*
 * Turns a Value tree into tagged little-endian bytes and back, as bare values, method calls and
 * reply envelopes. Encoding goes through a Writer, which appends to a byte array and trims it when
 * destroyed; decoding goes through a Reader, which checks lengths against the bytes left before it
 * reads. Both recurse through lists and maps and share the tags, the depth limit, the UTF-8 check
 * and the padding rule, so a change to the format has to be made on both sides. Data that breaks
 * the format raises CodecError.
 */
#include "engine/standard_codec.h"

#include <bit>
#include <cstring>
#include <limits>

namespace fenk::codec {

namespace {

// Scalars and typed lists are copied between memory and message without swapping bytes, so a
// big-endian build would write and read every number reversed.
static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");

// These numbers are the wire format, so existing ones must keep their meaning. The Reader refuses
// a value with no entry here, such as 5, as an unknown type byte.
enum Tag : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
};

bool validUtf8(const uint8_t* s, size_t n);

// Appends into a QByteArray through a raw pointer, growing geometrically, so
// encoding costs no per-byte container checks. The byte array is trimmed to
// the written size when the writer ends.
class Writer {
public:
    // Appending: the existing bytes stay and count as written.
    explicit Writer(QByteArray& out)
        : out_(out), data_(out.data()), size_(out.size()), capacity_(out.size()) {
        // From here until the destructor the array is longer than what has been written, and only
        // size_ tells where the real content ends.
        reserve(64);
    }
    // This runs when value() throws too, so the array then holds whatever was written before the
    // failure.
    ~Writer() { out_.resize(size_); }

    void byte(uint8_t b) {
        reserve(1);
        data_[size_++] = static_cast<char>(b);
    }
    void raw(const void* p, size_t n) {
        // An empty vector may hand over a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (n == 0) return;
        reserve(n);
        std::memcpy(data_ + size_, p, n);
        size_ += static_cast<qsizetype>(n);
    }
    template <typename T>
    void scalar(T v) {
        raw(&v, sizeof v);  // the supported hosts are little-endian
    }
    void align(int to) {
        // Offsets count from the start of the array. A Float64 alone has its tag at 0 and 7 zeros,
        // which put the number at 8; behind an envelope byte the tag is at 1 and 6 zeros do it.
        // The outer remainder turns a full step of 8 into no padding when the offset already fits.
        qsizetype pad = (to - size_ % to) % to;
        reserve(static_cast<size_t>(pad));
        for (qsizetype i = 0; i < pad; ++i) data_[size_++] = 0;
    }
    void size(size_t n) {
        // Sizes take one, three or five bytes, with 254 and 255 as markers for the longer forms.
        // 253 is the single byte fd, 254 becomes fe fe 00, and 70000 becomes ff 70 11 01 00.
        if (n < 254) {
            byte(static_cast<uint8_t>(n));
        } else if (n <= 0xffff) {
            byte(254);
            scalar(static_cast<uint16_t>(n));
        } else if (n <= 0xffffffffu) {
            byte(255);
            scalar(static_cast<uint32_t>(n));
        } else {
            throw CodecError("cannot encode a size above 4294967295");
        }
    }

    void value(const Value& v) {
        switch (v.type()) {
            case Value::Type::Null:
                byte(kNull);
                break;
            case Value::Type::Bool:
                byte(v.as<bool>() ? kTrue : kFalse);
                break;
            case Value::Type::Int32:
                byte(kInt32);
                scalar(v.as<int32_t>());
                break;
            case Value::Type::Int64:
                // As the toolkit's standard codec: an integer that fits in 32
                // bits travels as int32, whatever width the sender held it in.
                if (const int64_t i = v.as<int64_t>(); i >= std::numeric_limits<int32_t>::min() &&
                                                  i <= std::numeric_limits<int32_t>::max()) {
                    // An Int64 holding 5 therefore reads back as Int32, so receivers must accept
                    // either type. 2147483648 is the first positive number to take the longer
                    // form. Elements of an Int64List keep their width.
                    byte(kInt32);
                    scalar(static_cast<int32_t>(i));
                } else {
                    byte(kInt64);
                    scalar(i);
                }
                break;
            case Value::Type::Float64:
                byte(kFloat64);
                align(8);
                scalar(v.as<double>());
                break;
            case Value::Type::String:
                string(v.as<std::string>());
                break;
            case Value::Type::Uint8List: {
                const auto& l = v.as<Value::Bytes>();
                byte(kUint8List);
                size(l.size());
                raw(l.data(), l.size());
                break;
            }
            case Value::Type::Int32List:
                typedList(kInt32List, v.as<Value::Int32List>());
                break;
            case Value::Type::Int64List:
                typedList(kInt64List, v.as<Value::Int64List>());
                break;
            case Value::Type::Float64List:
                typedList(kFloat64List, v.as<Value::Float64List>());
                break;
            case Value::Type::List: {
                const auto& l = v.as<Value::List>();
                const Nested nested(depth_);
                byte(kList);
                size(l.size());
                for (const Value& item : l) value(item);
                break;
            }
            case Value::Type::Map: {
                const auto& m = v.as<Value::Map>();
                const Nested nested(depth_);
                byte(kMap);
                size(m.size());
                for (const MapEntry& e : m) {
                    value(e.key);
                    value(e.value);
                }
                break;
            }
        }
    }

    void string(std::string_view s) {
        // What the decoder would refuse is refused here, so every encoding reads back.
        if (!validUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size()))
            throw CodecError("cannot encode a string that is not valid UTF-8");
        // The tag follows the check, so a refused string adds no bytes. Method names and error
        // codes pass through here too and carry the tag, which is why the decoders read them with
        // value() and then test the type.
        byte(kString);
        size(s.size());
        raw(s.data(), s.size());
    }

private:
    // One level of list or map nesting, refused past the decoder's limit.
    class Nested {
    public:
        explicit Nested(int& depth) : depth_(depth) {
            if (depth_ >= kMaxDepth)
                throw CodecError("cannot encode nesting deeper than " + std::to_string(kMaxDepth));
            // Counted only after the check: when a constructor throws, its destructor does not
            // run, and an earlier increment would never be undone.
            ++depth_;
        }
        ~Nested() { --depth_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        int& depth_;
    };

    template <typename L>
    void typedList(uint8_t tag, const L& l) {
        byte(tag);
        size(l.size());
        // Padding goes between the size and the elements, and is written for an empty list too,
        // because the Reader skips it before looking at the count. For two doubles the tag is at
        // 0, the size at 1 and the elements start at 8.
        align(sizeof(typename L::value_type));
        raw(l.data(), l.size() * sizeof(typename L::value_type));
    }

    void reserve(size_t n) {
        if (static_cast<size_t>(capacity_ - size_) >= n) return;
        // Doubling keeps repeated small writes cheap, and the second term covers one large write:
        // with 60 of 64 bytes used, 100 more need 160, not 128.
        qsizetype want = std::max<qsizetype>(capacity_ * 2, size_ + static_cast<qsizetype>(n));
        out_.resize(want);
        // Resizing may move the buffer, so the old pointer must not be used after it.
        data_ = out_.data();
        capacity_ = want;
    }

    QByteArray& out_;
    char* data_ = nullptr;
    qsizetype size_;
    qsizetype capacity_;
    int depth_ = 0;
};

// Rebuilds each code point from its lead and continuation bytes and then checks its range. Zero
// bytes count as ordinary characters, and an empty string is valid.
bool validUtf8(const uint8_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The bytes left include the lead byte, so equality already means one is missing: e2 82 at
        // the end has 2 left but needs 3.
        if (n - i <= static_cast<size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            uint8_t cc = s[i + k];
            if ((cc & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits: e2 82 ac gives 2, then 82, then 20ac in
            // hexadecimal.
            cp = (cp << 6) | (cc & 0x3f);
        }
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // The minimum refuses characters written longer than needed, such as c0 80 for zero; the
        // rest refuses surrogates and values beyond Unicode's last code point.
        if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

// Walks over bytes it does not own, so the view must outlive it. pos_ never passes size_, because
// need() comes before each advance; that keeps size_ - pos_ from wrapping around.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : data_(reinterpret_cast<const uint8_t*>(bytes.data())),
          size_(static_cast<size_t>(bytes.size())) {}

    bool atEnd() const { return pos_ == size_; }
    size_t pos() const { return pos_; }

    void expectEnd(const char* what) const {
        if (pos_ != size_)
            fail(std::to_string(size_ - pos_) + " trailing byte(s) after the " + what);
    }

    [[noreturn]] void fail(const std::string& why) const {
        throw CodecError("malformed message at byte " + std::to_string(pos_) + ": " + why);
    }

    uint8_t byte(const char* what) {
        need(1, what);
        return data_[pos_++];
    }

    template <typename T>
    T scalar(const char* what) {
        need(sizeof(T), what);
        T v;
        // Copied rather than read through a cast pointer, since an int32 or int64 directly follows
        // its tag at whatever offset that is.
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    size_t size() {
        uint8_t b = byte("size");
        if (b < 254) return b;
        if (b == 254) return scalar<uint16_t>("16-bit size");
        return scalar<uint32_t>("32-bit size");
    }

    void align(size_t to) {
        size_t pad = (to - pos_ % to) % to;
        need(pad, "alignment padding");
        // pos_ moves along with the loop, so the error names the offending byte.
        for (size_t i = 0; i < pad; ++i, ++pos_)
            if (data_[pos_] != 0) fail("alignment padding is not zero");
    }

    std::string string() {
        size_t n = size();
        need(n, "string bytes");
        if (!validUtf8(data_ + pos_, n)) fail("string is not valid UTF-8");
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }

    // depth is the number of lists and maps around this value. Their check against kMaxDepth
    // bounds the recursion, so a deeply nested message ends in an error instead of exhausting the
    // stack.
    Value value(int depth) {
        uint8_t tag = byte("type byte");
        switch (tag) {
            case kNull:
                return Value();
            case kTrue:
                return Value(true);
            case kFalse:
                return Value(false);
            case kInt32:
                return Value(scalar<int32_t>("int32"));
            case kInt64:
                return Value(scalar<int64_t>("int64"));
            case kFloat64:
                align(8);
                return Value(scalar<double>("float64"));
            case kString:
                return Value(string());
            case kUint8List: {
                size_t n = size();
                need(n, "uint8 list bytes");
                Value::Bytes b(data_ + pos_, data_ + pos_ + n);
                pos_ += n;
                return Value(std::move(b));
            }
            case kInt32List:
                return Value(typedList<int32_t>("int32 list"));
            case kInt64List:
                return Value(typedList<int64_t>("int64 list"));
            case kFloat64List:
                return Value(typedList<double>("float64 list"));
            case kList: {
                if (depth >= kMaxDepth) fail("nesting deeper than " + std::to_string(kMaxDepth));
                size_t n = size();
                promise(n, 1, "list");
                Value::List l;
                l.reserve(n);
                for (size_t i = 0; i < n; ++i) {
                    // The item about to be read gives back its own promised byte, so a list inside
                    // it can count that byte while those of its later siblings stay reserved.
                    --promised_;
                    l.push_back(value(depth + 1));
                }
                return Value(std::move(l));
            }
            case kMap: {
                if (depth >= kMaxDepth) fail("nesting deeper than " + std::to_string(kMaxDepth));
                size_t n = size();
                promise(n, 2, "map");
                Value::Map m;
                m.reserve(n);
                for (size_t i = 0; i < n; ++i) {
                    --promised_;
                    Value k = value(depth + 1);
                    // Key and value were promised one byte each and release them separately, so
                    // while the key is read the value's byte is still held.
                    --promised_;
                    m.push_back(MapEntry{std::move(k), value(depth + 1)});
                }
                return Value(std::move(m));
            }
            default:
                // Steps back so that the error gives the position of the type byte itself.
                --pos_;
                fail("unknown type byte " + std::to_string(tag));
        }
    }

private:
    // Every item takes at least one byte, and the items that enclosing lists
    // and maps still expect after the current one need theirs: a count is
    // checked against the bytes left over for it, so what is reserved for all
    // open levels together never exceeds the input's size.
    void promise(size_t items, size_t bytesEach, const char* what) {
        const size_t left = size_ - pos_;
        // Items may take more than their promised byte, so the promises can exceed what is left;
        // the free amount is then zero instead of wrapping around.
        const size_t free = left > promised_ ? left - promised_ : 0;
        // Say a list of 3 has 5 bytes left and promises 3. Its first item is a list whose tag and
        // size leave 3 bytes, 2 of them promised, so that inner list may claim one entry at most.
        if (items > free / bytesEach)
            fail(std::string(what) + " of " + std::to_string(items) +
                 " entries runs past the end");
        promised_ += items * bytesEach;
    }

    void need(size_t n, const char* what) const {
        if (n > size_ - pos_)
            fail(std::string("truncated: ") + what + " needs " + std::to_string(n) + " byte(s), " +
                 std::to_string(size_ - pos_) + " left");
    }

    template <typename T>
    std::vector<T> typedList(const char* what) {
        size_t n = size();
        align(sizeof(T));
        // Checked before the vector is allocated, so a short message that claims billions of
        // elements fails here without taking the memory.
        if (n > (size_ - pos_) / sizeof(T)) need(n * sizeof(T), what);
        std::vector<T> out(n);
        if (n) std::memcpy(out.data(), data_ + pos_, n * sizeof(T));
        pos_ += n * sizeof(T);
        return out;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    size_t promised_ = 0;  // bytes that enclosing lists and maps still need
};

}  // namespace

QByteArray encode(const Value& value) {
    QByteArray out;
    encodeInto(out, value);
    return out;
}

void encodeInto(QByteArray& out, const Value& value) {
    // Padding counts from the start of out, not from this value. With 3 bytes already there, a
    // Float64 has its tag at 3 and 4 zeros; a Reader started at that tag would look for 7, so
    // decoding must count from the same start.
    Writer w(out);
    w.value(value);
}

Value decode(QByteArrayView bytes) {
    Reader r(bytes);
    Value v = r.value(0);
    // Leftover bytes are an error, so the input has to be exactly one value.
    r.expectEnd("value");
    return v;
}

QByteArray encodeMethodCall(std::string_view method, const Value& arguments) {
    QByteArray out;
    {
        // The inner scope ends the writer before out is returned; otherwise the result could still
        // contain the unused space behind the content.
        Writer w(out);
        w.string(method);
        w.value(arguments);
    }
    return out;
}

MethodCall decodeMethodCall(QByteArrayView bytes) {
    Reader r(bytes);
    Value method = r.value(0);
    if (!method.isString())
        throw CodecError("malformed method call: the method name is not a string");
    // Read by the same Reader as the name, because padding in the arguments counts from the start
    // of the whole call.
    Value args = r.value(0);
    r.expectEnd("method call");
    return MethodCall{std::move(method.as<std::string>()), std::move(args)};
}

QByteArray encodeSuccess(const Value& result) {
    QByteArray out;
    {
        Writer w(out);
        w.byte(0);
        w.value(result);
    }
    return out;
}

QByteArray encodeError(std::string_view code, const std::optional<std::string>& message,
                       const Value& details) {
    QByteArray out;
    {
        Writer w(out);
        w.byte(1);
        w.string(code);
        // A missing message travels as null, which keeps it distinct from an empty one.
        if (message)
            w.string(*message);
        else
            w.byte(kNull);
        w.value(details);
    }
    return out;
}

Envelope decodeEnvelope(QByteArrayView bytes) {
    Envelope env;
    // An empty reply is not malformed: the caller gets the envelope as it was default-constructed.
    if (bytes.isEmpty()) return env;
    Reader r(bytes);
    uint8_t kind = r.byte("envelope byte");
    if (kind == 0) {
        env.kind = Envelope::Kind::Success;
        env.value = r.value(0);
    } else if (kind == 1) {
        env.kind = Envelope::Kind::Error;
        Value code = r.value(0);
        if (!code.isString()) r.fail("error code is not a string");
        Value message = r.value(0);
        // Only the message may be null; the code must be a string, and the details may be any
        // value.
        if (!message.isString() && !message.isNull())
            r.fail("error message is neither a string nor null");
        env.error.code = std::move(code.as<std::string>());
        if (message.isString()) env.error.message = std::move(message.as<std::string>());
        env.error.details = r.value(0);
    } else {
        throw CodecError("malformed reply: unknown envelope byte " + std::to_string(kind));
    }
    // Applies to both kinds, so extra bytes after a result or after error details are refused.
    r.expectEnd("reply");
    return env;
}

}  // namespace fenk::codec

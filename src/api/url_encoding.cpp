/*
 * Percent-encodes text for REST paths and queries. Both single-text encoders run the same byte
 * loop and differ only in the characters they keep and in how they write a space.
 */
#include "api/url_encoding.h"

#include <cstring>

namespace fenk::api {

namespace {

bool alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

QString encode(const QString& text, const char* keep, bool spaceAsPlus) {
    static const char* hex = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (char c : utf8) {
        // strchr also finds the zero that ends keep, so a zero byte must be ruled out first or it
        // would stay unencoded.
        if (alnum(c) || (c != '\0' && std::strchr(keep, c))) {
            out += c;
        } else if (c == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            // A plain char may be negative and would index outside the table. Byte 0xC3 gives 12
            // and 3, so "%C3".
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return QString::fromLatin1(out);
}

}  // namespace

QString encodeSegment(const QString& text) {
    return encode(text, "-_.!~*'()", false);
}

QString encodeQueryValue(const QString& text) {
    return encode(text, "-._~", true);
}

QString encodeIdList(const QStringList& ids) {
    QStringList encoded;
    encoded.reserve(ids.size());
    for (const QString& id : ids) encoded << encodeQueryValue(id);
    // Commas inside an id are already %2C here: "a,b" and "c" give "a%2Cb,c".
    return encoded.join(QLatin1Char(','));
}

}  // namespace fenk::api

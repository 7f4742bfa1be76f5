/*
 * Converts vault metadata to and from JSON. metaFromText parses the opened bytes and passes the
 * value to fromJson; text that does not parse throws, as does a size field of the wrong type.
 */
#include "im/vault/vault_meta.h"

#include "api/reply_reader.h"
#include "util/json_bounded.h"

namespace fenk::vault {

namespace {

qint64 metaNumber(const Json& j, const char* key) {
    const Json& v = api::member(j, key);
    if (v.is_null()) return 0;
    const auto n = api::asInteger(v);
    if (!n) throw BadVaultMeta(std::string("vault metadata: ") + key + " is not a number");
    return *n;
}

}  // namespace

Json VaultMeta::toJson() const {
    Json j = {{"name", name.toStdString()}, {"type", type.toStdString()}};
    // A number left out reads back as 0, so dropping zeros loses nothing; a negative one, say -5,
    // also comes back as 0.
    if (w > 0) j["w"] = w;
    if (h > 0) j["h"] = h;
    if (size > 0) j["size"] = size;
    if (!fileSha.isEmpty()) j["sha"] = fileSha.toStdString();
    if (!thumbSha.isEmpty()) j["thumbSha"] = thumbSha.toStdString();
    return j;
}

VaultMeta VaultMeta::fromJson(const Json& j) {
    VaultMeta m;
    if (!j.is_object()) return m;
    m.name = api::str(j, "name");
    m.type = api::str(j, "type");
    m.w = metaNumber(j, "w");
    m.h = metaNumber(j, "h");
    m.size = metaNumber(j, "size");
    m.fileSha = api::str(j, "sha");
    m.thumbSha = api::str(j, "thumbSha");
    return m;
}

VaultMeta metaFromText(const QByteArray& utf8) {
    const Json j = parseJsonOrDiscarded(std::string_view(utf8.constData(), size_t(utf8.size())));
    // Checked before fromJson, which would take a discarded value for a non-object and return an
    // empty record.
    if (j.is_discarded()) throw BadVaultMeta("the vault metadata is not JSON");
    return VaultMeta::fromJson(j);
}

}  // namespace fenk::vault

// The vault's readers of outside input: the key record and the item list as
// the back end answers them, opened metadata, and sealed values opened with
// a fixed key (any bytes must fail cleanly, never crash).
#include "api/errors.h"
#include "api/records/vault_records.h"
#include "im/vault/vault_crypto.h"
#include "im/vault/vault_meta.h"
#include "util/json_bounded.h"

#include <cstdint>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    static const vault::SecretBytes key(vault::SecretBytes::of(QByteArray(32, '\x5a')));
    try {
        (void)vault_crypto::openNow(key, bytes);
    } catch (const vault::VaultDecryptException&) {
    }
    try {
        (void)vault::metaFromText(bytes).toJson().dump();
    } catch (const vault::BadVaultMeta&) {
    }
    const Json j = parseJsonOrDiscarded(std::string_view(bytes.constData(), size));
    if (j.is_discarded()) return 0;
    (void)api::VaultItem::listFrom(j);
    try {
        (void)api::VaultKey::fromJson(j).toJson().dump();
    } catch (const api::BadReply&) {
    }
    return 0;
}

// The cryptography library's entry (see cryptokit/crypto_kit.h).
#include "cryptokit/crypto_kit.h"

// C linkage keeps the name unmangled, so openssl() can find the entry by its plain string.
extern "C" const fenk::cryptokit::CryptoKit* fenk_crypto_kit() {
    // The table is filled by position, so this order must match the members of CryptoKit. Swapping
    // two entries of one type, such as EVP_EncryptUpdate and EVP_DecryptUpdate, would still
    // compile.
    static const fenk::cryptokit::CryptoKit kit{
        &::RAND_bytes,          &::CRYPTO_memcmp,       &::PKCS5_PBKDF2_HMAC,
        &::EVP_sha256,          &::EVP_aes_256_gcm,     &::EVP_CIPHER_CTX_new,
        &::EVP_CIPHER_CTX_free, &::EVP_CIPHER_CTX_ctrl, &::EVP_EncryptInit_ex,
        &::EVP_EncryptUpdate,   &::EVP_EncryptFinal_ex, &::EVP_DecryptInit_ex,
        &::EVP_DecryptUpdate,   &::EVP_DecryptFinal_ex, &::EVP_MD_CTX_new,
        &::EVP_MD_CTX_free,     &::EVP_DigestInit_ex,   &::EVP_DigestUpdate,
        &::EVP_DigestFinal_ex,  &::EVP_MAC_fetch,       &::EVP_MAC_free,
        &::EVP_MAC_CTX_new,     &::EVP_MAC_CTX_free,    &::EVP_MAC_init,
        &::EVP_MAC_update,      &::EVP_MAC_final,       &::OSSL_PARAM_construct_utf8_string,
        &::OSSL_PARAM_construct_end};
    return &kit;
}

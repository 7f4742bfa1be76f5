#pragma once
// OpenSSL's libcrypto behind a library of its own (libfenk_cryptokit), opened
// on the first key derived, value sealed or secure random drawn: a start
// maps and relocates none of libcrypto before its first frame. The table
// holds the OpenSSL functions the app calls, under their own names, so a call
// reads openssl().EVP_EncryptInit_ex(...). OpenSSL's headers give the types
// and constants only; nothing here links libcrypto.
#include "util/lazy_library.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#if defined(_WIN32)
#define FENK_CRYPTOKIT_EXPORT __declspec(dllexport)
#else
// Weak: null in a program that does not link the entry itself (the app opens
// the library instead); defined in the fuzz targets, which compile it in.
#define FENK_CRYPTOKIT_EXPORT __attribute__((visibility("default"), weak))
#endif

namespace fenk::cryptokit {

struct CryptoKit {
    decltype(&::RAND_bytes) RAND_bytes = nullptr;
    decltype(&::CRYPTO_memcmp) CRYPTO_memcmp = nullptr;
    decltype(&::PKCS5_PBKDF2_HMAC) PKCS5_PBKDF2_HMAC = nullptr;
    decltype(&::EVP_sha256) EVP_sha256 = nullptr;
    decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm = nullptr;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl = nullptr;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex = nullptr;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex = nullptr;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex = nullptr;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate = nullptr;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex = nullptr;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex = nullptr;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate = nullptr;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex = nullptr;
    decltype(&::EVP_MAC_fetch) EVP_MAC_fetch = nullptr;
    decltype(&::EVP_MAC_free) EVP_MAC_free = nullptr;
    decltype(&::EVP_MAC_CTX_new) EVP_MAC_CTX_new = nullptr;
    decltype(&::EVP_MAC_CTX_free) EVP_MAC_CTX_free = nullptr;
    decltype(&::EVP_MAC_init) EVP_MAC_init = nullptr;
    decltype(&::EVP_MAC_update) EVP_MAC_update = nullptr;
    decltype(&::EVP_MAC_final) EVP_MAC_final = nullptr;
    decltype(&::OSSL_PARAM_construct_utf8_string) OSSL_PARAM_construct_utf8_string = nullptr;
    decltype(&::OSSL_PARAM_construct_end) OSSL_PARAM_construct_end = nullptr;
};

}  // namespace fenk::cryptokit

extern "C" FENK_CRYPTOKIT_EXPORT const fenk::cryptokit::CryptoKit* fenk_crypto_kit();

namespace fenk {

// The table, opening the library on the first call; throws std::runtime_error
// naming the library when it cannot be opened.
inline const cryptokit::CryptoKit& openssl() {
    static const cryptokit::CryptoKit* kit = [] {
#ifndef _WIN32
        if (fenk_crypto_kit) return fenk_crypto_kit();
#endif
        static LazyLibrary library(QStringLiteral("fenk_cryptokit"),
                                   QStringLiteral("the cryptography library"));
        using Entry = const cryptokit::CryptoKit* (*)();
        return reinterpret_cast<Entry>(library.entry("fenk_crypto_kit"))();
    }();
    return *kit;
}

}  // namespace fenk

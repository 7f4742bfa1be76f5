#pragma once
// Bytes of a key or password. Unlike QByteArray it is never shared behind the
// scenes: every copy owns its own buffer and wipes it (wipeBytes) when
// it is destroyed, assigned over or wiped by hand, so a worker's copy of the
// vault key does not outlive the work.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace fenk::vault {

// Overwrites size bytes at data with 0. The writes go through a volatile
// pointer, so the compiler cannot drop them as stores nothing reads again.
inline void wipeBytes(void* data, std::size_t size) noexcept {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size, 0) {}
    SecretBytes(const unsigned char* data, std::size_t size) : bytes_(data, data + size) {}
    SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
    SecretBytes& operator=(const SecretBytes& other) {
        if (this != &other) {
            wipe();
            bytes_ = other.bytes_;
        }
        return *this;
    }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            wipe();
            bytes_ = std::move(other.bytes_);
            other.bytes_.clear();
        }
        return *this;
    }
    ~SecretBytes() { wipe(); }

    // The UTF-8 bytes of a typed password; the temporary UTF-8 copy is wiped.
    static SecretBytes utf8(const QString& text) {
        QByteArray raw = text.toUtf8();
        SecretBytes out(reinterpret_cast<const unsigned char*>(raw.constData()), std::size_t(raw.size()));
        if (!raw.isEmpty()) wipeBytes(raw.data(), std::size_t(raw.size()));
        return out;
    }
    static SecretBytes of(const QByteArray& bytes) {
        return SecretBytes(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
    }

    // Overwrites every byte with 0 and drops them.
    void wipe() noexcept {
        if (!bytes_.empty()) wipeBytes(bytes_.data(), bytes_.size());
        bytes_.clear();
    }

    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }
    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    bool operator==(const SecretBytes& other) const { return bytes_ == other.bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace fenk::vault

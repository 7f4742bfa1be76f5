#pragma once
// Limits guessing of secrets (passwords, the second sign-in step) per account
// and route: after 5 wrong tries in a row the next try waits, 60 s at first
// and twice as long after every further lock-out (at most an hour); a right
// try clears the count. The counters live behind a small store so that a
// restart does not reset a wait.
#include "util/json.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace fenk::backend {

// Where the counters are kept between runs: read once, written on every change.
class GuessStore {
public:
    virtual ~GuessStore() = default;
    virtual Json load() = 0;
    virtual void save(const Json& counters) = 0;
};

class GuessLimiter {
public:
    static constexpr int kTries = 5;
    static constexpr qint64 kFirstWaitSeconds = 60;
    static constexpr qint64 kMaxWaitSeconds = 3600;
    static constexpr int kMaxEntries = 20'000;
    static constexpr int kMostTries = 64;  // the largest tries a caller may allow

    // Reads the counters from the store and keeps writing them there.
    void setStore(std::shared_ptr<GuessStore> store);
    // Milliseconds since the epoch (tests may hand in their clock).
    std::function<qint64()> now;

    // Seconds before route may be tried again for account; 0 when it may now.
    qint64 waitOf(const QString& route, const QString& account) const;
    // Counts a wrong try: the wait it starts (0 while tries are left). A
    // counter shared by many (a client address) may allow more tries.
    qint64 failed(const QString& route, const QString& account, int tries = kTries);
    // Wrong tries left before a wait.
    int left(const QString& route, const QString& account) const;
    void succeeded(const QString& route, const QString& account);

private:
    struct Entry {
        int fails = 0;
        int lockouts = 0;
        qint64 until = 0;  // ms; tries wait until then
    };
    static QString keyOf(const QString& route, const QString& account);
    qint64 nowMs() const;
    void persist();

    QHash<QString, Entry> entries_;
    std::shared_ptr<GuessStore> store_;
};

}  // namespace fenk::backend

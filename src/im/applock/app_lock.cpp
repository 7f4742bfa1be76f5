/*
 * Guards the window with a stored password record and an observable locked flag. The flag rises
 * only when a record exists and a user is signed in; sign-out, a right password, a new password or
 * removal lowers it. Each attempt reads the record, refuses during a wait, derives a hash from the
 * typed text and stored salt, and saves the new failure state.
 */
#include "im/applock/app_lock.h"

#include "api/reply_reader.h"
#include "engine/clock.h"
#include "im/applock/lock_derive.h"
#include "services/preferences.h"

#include "cryptokit/crypto_kit.h"

#include <stdexcept>

namespace fenk {

namespace {

AppLock* gAppLock = nullptr;

qint64 lockRecordInt(const Json& record, const char* key) {
    return api::integer(record, key);
}

QString lockRecordText(const Json& record, const char* key) {
    return api::str(record, key);
}

// Gives 32 hex characters for 16 random bytes, the form the default derivation decodes.
QString lockNewSalt() {
    unsigned char bytes[16];
    if (openssl().RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no secure random source");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex());
}

// Compared in constant time, so the check does not leak how much matched.
bool lockSameHash(const QString& a, const QString& b) {
    const QByteArray x = a.toLatin1(), y = b.toLatin1();
    // CRYPTO_memcmp takes one length for both buffers, so the sizes must match first.
    return x.size() == y.size() && openssl().CRYPTO_memcmp(x.constData(), y.constData(), x.size()) == 0;
}

}  // namespace

AppLock::AppLock(Preferences& prefs, Observable<bool>& signedIn, QObject* parent)
    : QObject(parent), derive(app_lock::derive), now([] { return Clock::I().nowMs(); }),
      prefs_(prefs), signedIn_(signedIn) {
    locked.set(isSet() && signedIn_());
    signedIn_.watch(this, [this](const bool& in) {
        if (!in) locked.set(false);
    });
}

AppLock* AppLock::I() { return gAppLock; }
void AppLock::setInstance(AppLock* lock) { gAppLock = lock; }

std::optional<Json> AppLock::read() const {
    try {
        const std::optional<Json> raw = prefs_.raw(kKey);
        if (!raw || !raw->is_string()) return std::nullopt;
        // With exceptions off, bad JSON gives a discarded value, which the object test rejects.
        Json record = Json::parse(raw->get<std::string>(), nullptr, false);
        if (!record.is_object()) return std::nullopt;
        auto salt = record.find("salt"), hash = record.find("hash");
        if (salt == record.end() || !salt->is_string() || hash == record.end() ||
            !hash->is_string())
            return std::nullopt;
        return record;
    } catch (...) {
        return std::nullopt;
    }
}

void AppLock::write(const Json& record) {
    if (!prefs_.setString(kKey, QString::fromStdString(record.dump())))
        throw std::runtime_error("the app lock could not be saved");
}

QCoro::Task<int> AppLock::tryPassword(QString password) {
    const std::optional<Json> record = read();
    if (!record) co_return 0;
    const qint64 remaining = lockRecordInt(*record, "until") - now();
    // Rounded up so a running wait never returns 0, which means right: 1 ms left gives 1, 29,001
    // ms gives 30.
    if (remaining > 0) co_return int((remaining + 999) / 1000);

    QCoro::Task<QString> deriving = derive(password, lockRecordText(*record, "salt"));
    const QString derived = co_await std::move(deriving);

    Json next = *record;
    if (lockSameHash(derived, lockRecordText(*record, "hash"))) {
        next["failed"] = 0;
        next["until"] = 0;
        // Saved before unlocking: if write throws, locked stays as it was.
        write(next);
        locked.set(false);
        co_return 0;
    }
    const qint64 failures = lockRecordInt(*record, "failed") + 1;
    // With 4 failures stored, the next miss makes 5: the count restarts at 0 and the wait begins,
    // so the next wait takes five more misses.
    if (failures >= kMaxFailures) {
        next["failed"] = 0;
        next["until"] = now() + kWaitMs;
        write(next);
        co_return int(kWaitMs / 1000);
    }
    next["failed"] = failures;
    next["until"] = 0;
    write(next);
    co_return -1;
}

QCoro::Task<> AppLock::setPassword(QString password) {
    const QString salt = lockNewSalt();
    QCoro::Task<QString> deriving = derive(password, salt);
    const QString hash = co_await std::move(deriving);
    Json record = Json::object();
    record["salt"] = salt.toStdString();
    record["hash"] = hash.toStdString();
    record["failed"] = 0;
    record["until"] = 0;
    write(record);
    locked.set(false);
}

QCoro::Task<> AppLock::remove() {
    if (!prefs_.remove(kKey)) throw std::runtime_error("the app lock could not be removed");
    locked.set(false);
    co_return;
}

void AppLock::lockNow() { locked.set(isSet() && signedIn_()); }

void AppLock::noteAway() {
    // 0 means not away. Only the first call sets the start, so repeats do not shorten the measured
    // absence.
    if (awayAt_ == 0) awayAt_ = now();
}

void AppLock::noteBack() {
    // Away at 1,000 and back at 61,000 is exactly 60,000 ms and locks; back at 60,999 does not.
    if (awayAt_ != 0 && now() - awayAt_ >= kRelockAfterMs) lockNow();
    awayAt_ = 0;
}

}  // namespace fenk

#include "moc_app_lock.cpp"

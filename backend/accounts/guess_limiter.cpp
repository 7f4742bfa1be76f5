/*
 * Counts wrong tries for each pair of route and account and turns a run of them into a wait. A
 * caller asks for the running wait first and then reports the result of the try, because counting
 * a failure does not check whether a wait is still on. Changes are saved at once, with all
 * counters written together.
 */
#include "backend/accounts/guess_limiter.h"

#include <QDateTime>

#include <algorithm>

namespace fenk::backend {

namespace {

qint64 guessNumber(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

}  // namespace

void GuessLimiter::setStore(std::shared_ptr<GuessStore> store) {
    store_ = std::move(store);
    entries_.clear();
    if (!store_) return;
    const Json kept = store_->load();
    if (!kept.is_object()) return;
    for (auto it = kept.begin(); it != kept.end() && entries_.size() < kMaxEntries; ++it) {
        if (!it->is_object()) continue;
        Entry e;
        // Clamped before the cast to int, so a damaged record cannot bring in a negative count,
        // which would later break the shift in failed.
        e.fails = int(std::clamp<qint64>(guessNumber(*it, "fails"), 0, kMostTries));
        e.lockouts = int(std::clamp<qint64>(guessNumber(*it, "lockouts"), 0, 32));
        e.until = guessNumber(*it, "until");
        entries_.insert(QString::fromStdString(it.key()), e);
    }
}

QString GuessLimiter::keyOf(const QString& route, const QString& account) {
    return route + QLatin1Char(':') + account;
}

qint64 GuessLimiter::nowMs() const {
    return now ? now() : QDateTime::currentMSecsSinceEpoch();
}

qint64 GuessLimiter::waitOf(const QString& route, const QString& account) const {
    const auto it = entries_.constFind(keyOf(route, account));
    if (it == entries_.constEnd()) return 0;
    const qint64 left = it->until - nowMs();
    // Rounds up: 1 ms left answers 1 second, so 0 is given only once the wait is over.
    return left > 0 ? (left + 999) / 1000 : 0;
}

int GuessLimiter::left(const QString& route, const QString& account) const {
    return kTries - entries_.value(keyOf(route, account)).fails;
}

qint64 GuessLimiter::failed(const QString& route, const QString& account, int tries) {
    const QString key = keyOf(route, account);
    if (!entries_.contains(key) && entries_.size() >= kMaxEntries) {
        // Forget counters that no longer hold anyone back before growing.
        const qint64 t = nowMs();
        entries_.removeIf([t](const auto& it) { return it.value().until <= t && it.value().fails == 0; });
    }
    Entry& e = entries_[key];
    qint64 wait = 0;
    if (++e.fails >= std::clamp(tries, 1, kMostTries)) {
        // Waits run 60, 120, 240 and so on; the sixth is 1920, and the seventh, 3840, is cut to
        // 3600. Capping the shift at 6 keeps it from overflowing.
        wait = std::min(kMaxWaitSeconds, kFirstWaitSeconds << std::min(e.lockouts, 6));
        // The user gets a full set of tries after the wait, but lockouts stays, so the next wait
        // is longer until a right try removes the entry.
        e.fails = 0;
        e.lockouts += 1;
        e.until = nowMs() + wait * 1000;
    }
    persist();
    return wait;
}

void GuessLimiter::succeeded(const QString& route, const QString& account) {
    // remove tells whether a counter existed, so a success with no failures before it costs no
    // save.
    if (entries_.remove(keyOf(route, account))) persist();
}

void GuessLimiter::persist() {
    if (!store_) return;
    Json out = Json::object();
    for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it)
        out[it.key().toStdString()] = {{"fails", it->fails}, {"lockouts", it->lockouts}, {"until", it->until}};
    store_->save(out);
}

}  // namespace fenk::backend

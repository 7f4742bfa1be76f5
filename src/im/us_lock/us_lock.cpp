/*
 * Tracks whether one user's Us space is locked, while the back end checks the PIN. Successful
 * replies that carry state go through apply, which replaces the state and writes the cache. Two
 * values decide whether a lock that is on is closed: unlocked, set by a successful PIN step, and
 * leftAt_, the time the user left the tab. load sets the owner that the cache key is built from,
 * so it has to run before replies can be cached. Methods that touch members after a wait check a
 * QPointer first, since the lock may be destroyed meanwhile.
 */
#include "im/us_lock/us_lock.h"

#include "api/biz_api.h"
#include "api/errors.h"
#include "api/reply_reader.h"
#include "engine/clock.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "util/json_safe.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace fenk::us {

UsLockState UsLockState::fromJson(const Json& value) {
    // Fields that cannot be used keep their defaults: an autoLock of 90 reads as 60, and a value
    // that is not an object reads as a lock that is off.
    UsLockState s;
    if (!value.is_object()) return s;
    s.on = api::flag(value, "on");
    // Tied to on, so a reply with hidden true but on false gives a state that is not hidden.
    s.hidden = s.on && api::flag(value, "hidden");
    // A number of any size or kind from the server: read through the clamping reader.
    if (const auto seconds = jsafe::asInteger(api::member(value, "autoLock")))
        if (*seconds == 0 || *seconds == 60 || *seconds == 300) s.autoLock = int(*seconds);
    if (const auto at = jsafe::asInteger(api::member(value, "updatedAt"))) s.updatedAt = *at;
    return s;
}

Json UsLockState::toJson() const {
    return {{"on", on}, {"hidden", hidden}, {"autoLock", autoLock}, {"updatedAt", updatedAt}};
}

bool validUsPin(const QString& text) {
    static const QRegularExpression rule(QStringLiteral("^[0-9]{4,6}$"));
    return rule.match(text).hasMatch();
}

namespace {
constexpr std::int64_t kMostTriesLeft = 100;
constexpr std::int64_t kLongestWait = 24 * 3600;  // seconds
}  // namespace

PinResult pinResultOf(int status, const Json& data, const QString& text) {
    // Numbers of any size or kind from the server: through the clamping
    // reader, then into the range a count of tries or a wait can have.
    const auto left = jsafe::asInteger(api::member(data, "left"));
    const auto wait = jsafe::asInteger(api::member(data, "wait"));
    // A left of 250 becomes 100 and -5 becomes 0; a missing one stays unset, so it is not mistaken
    // for no tries left.
    if (status == 403)
        return PinResult::wrong(left ? std::optional<int>(int(std::clamp<std::int64_t>(*left, 0, kMostTriesLeft)))
                                     : std::nullopt);
    // A wait of 0 becomes 1 second and 100000 becomes 86400.
    if (status == 429)
        return {PinResult::Kind::wait, std::nullopt, wait ? int(std::clamp<std::int64_t>(*wait, 1, kLongestWait)) : 60};
    return {PinResult::Kind::error, std::nullopt, 60, text};
}

namespace {

// A PIN request: its reply, or the refusal turned into a result; never throws.
QCoro::Task<PinReply> pinCall(QCoro::Task<Json> request) {
    // The task is taken by value, so it lives in this coroutine's frame until the reply arrives. A
    // refusal carries no reply in the second half of the pair.
    try {
        Json reply = co_await std::move(request);
        co_return PinReply{PinResult::ok(), std::move(reply)};
    } catch (const api::BizException& e) {
        co_return PinReply{pinResultOf(e.status, e.data.value_or(Json()), i18n::tServer(e.message)), std::nullopt};
    } catch (...) {
        co_return PinReply{{PinResult::Kind::error, std::nullopt, 60, i18n::t("common.networkError")}, std::nullopt};
    }
}

}  // namespace

UsLockApi UsLockApi::over(Im& im) {
    Im* i = &im;
    return over([i]() -> api::BizApi& { return i->biz(); });
}

UsLockApi UsLockApi::over(std::function<api::BizApi&()> biz) {
    UsLockApi api;
    // Each callback calls biz() when it is used, so it works with the client current at that
    // moment.
    api.get = [biz] { return biz().usLock(); };
    api.set = [biz](QString pin, std::optional<QString> current) {
        return pinCall(biz().setUsPin(std::move(pin), std::move(current)));
    };
    api.off = [biz](QString pin) { return pinCall(biz().usPinOff(std::move(pin))); };
    api.update = [biz](std::optional<int> autoLock, std::optional<bool> hidden) {
        // An unset delay must stay unset: turning it into 0 would ask for a lock that closes on
        // leaving the tab.
        return biz().updateUsLock(autoLock ? std::optional<qint64>(*autoLock) : std::nullopt, hidden);
    };
    api.verify = [biz](QString pin) -> QCoro::Task<PinResult> {
        // Only the result is passed on; the reply is dropped, so a check by itself changes no
        // state.
        auto checking = pinCall(biz().verifyUsPin(std::move(pin)));
        co_return (co_await std::move(checking)).first;
    };
    api.reset = [biz](QString passwordMd5, QString pin) {
        return pinCall(biz().resetUsPin(std::move(passwordMd5), std::move(pin)));
    };
    return api;
}

UsLock::UsLock(UsLockApi api, Preferences& prefs, QObject* parent)
    : QObject(parent), api_(std::move(api)), prefs_(prefs) {}

void UsLock::apply(const Json& reply) {
    // The new state is built from defaults, not merged into the old one, so a field missing from
    // the reply falls back to its default.
    const UsLockState next = UsLockState::fromJson(reply);
    state.set(next);
    // A lock that is off must not keep an open mark, or it would count as already opened when it
    // is next switched on.
    if (!next.on) unlocked.set(false);
    if (owner_) prefs_.setString(QStringLiteral("usLock.") + *owner_, QString::fromStdString(next.toJson().dump()));
}

QCoro::Task<> UsLock::load(QString userID) {
    if (userID.isEmpty()) co_return;
    // Only a change of user closes the space and reads the cache. Loading the same user again just
    // refreshes the state and leaves an open space open.
    if (owner_ != userID) {
        owner_ = userID;
        unlocked.set(false);
        leftAt_.reset();
        // With exceptions turned off, missing or damaged text parses to a value that is not an
        // object, which then reads as the default state.
        const Json cached =
            Json::parse(prefs_.getString(QStringLiteral("usLock.") + userID).toStdString(), nullptr, false);
        state.set(UsLockState::fromJson(cached));
    }
    if (!api_.get) co_return;
    QPointer<UsLock> self(this);
    try {
        auto asking = api_.get();
        const Json reply = co_await std::move(asking);
        // Another user may have been loaded during the wait; without the owner test, the first
        // user's reply would be stored under the second user's key.
        if (self && owner_ == userID) apply(reply);
    } catch (...) {
        // The cached state stays.
    }
}

QCoro::Task<PinResult> UsLock::unlock(QString pin) {
    // Text that cannot be a PIN is refused here, so it uses up none of the guesses the back end
    // counts.
    if (!validUsPin(pin)) co_return PinResult::wrong();
    QPointer<UsLock> self(this);
    auto checking = api_.verify(std::move(pin));
    const PinResult result = co_await std::move(checking);
    if (self && result.isOk()) {
        // Cleared before unlocked is set: an observer that calls locked() on the change would
        // otherwise still see the old departure time.
        leftAt_.reset();
        unlocked.set(true);
    }
    co_return result;
}

QCoro::Task<PinResult> UsLock::verify(QString pin) {
    if (!validUsPin(pin)) co_return PinResult::wrong();
    auto checking = api_.verify(std::move(pin));
    co_return co_await std::move(checking);
}

QCoro::Task<PinResult> UsLock::setPin(QString pin, std::optional<QString> current) {
    QPointer<UsLock> self(this);
    auto setting = api_.set(std::move(pin), std::move(current));
    const PinReply reply = co_await std::move(setting);
    if (self && reply.first.isOk()) {
        apply(reply.second.value_or(Json()));
        // Comes after apply, which can itself clear unlocked; whoever has just set the PIN goes on
        // without entering it.
        unlocked.set(true);
    }
    co_return reply.first;
}

QCoro::Task<PinResult> UsLock::resetPin(QString passwordMd5, QString pin) {
    QPointer<UsLock> self(this);
    auto resetting = api_.reset(std::move(passwordMd5), std::move(pin));
    const PinReply reply = co_await std::move(resetting);
    if (self && reply.first.isOk()) {
        apply(reply.second.value_or(Json()));
        unlocked.set(true);
    }
    co_return reply.first;
}

QCoro::Task<PinResult> UsLock::turnOff(QString pin) {
    QPointer<UsLock> self(this);
    auto turning = api_.off(std::move(pin));
    const PinReply reply = co_await std::move(turning);
    if (self && reply.first.isOk()) apply(reply.second.value_or(Json()));
    co_return reply.first;
}

QCoro::Task<> UsLock::setHidden(bool hidden) {
    QPointer<UsLock> self(this);
    auto updating = api_.update(std::nullopt, hidden);
    const Json reply = co_await std::move(updating);
    // A failed update throws out of the wait above, so the state and the cache stay as they were.
    if (self) apply(reply);
}

QCoro::Task<> UsLock::setAutoLock(int seconds) {
    QPointer<UsLock> self(this);
    auto updating = api_.update(seconds, std::nullopt);
    const Json reply = co_await std::move(updating);
    if (self) apply(reply);
}

bool UsLock::locked() const {
    if (!state.get().on) return false;
    if (!unlocked.get()) return true;
    // An expired absence counts as locked while unlocked is still true: with a 60-second delay, a
    // user gone for two minutes is locked out before entered() runs.
    return leftAt_ && awayTooLong(*leftAt_);
}

bool UsLock::awayTooLong(qint64 since) const {
    // Whole seconds away: 59.9 s keeps a one-minute lock open.
    return (Clock::I().nowMs() - since) / 1000 >= state.get().autoLock;
}

void UsLock::lock() {
    unlocked.set(false);
    leftAt_.reset();
}

void UsLock::background() {
    if (state.get().on) lock();
}

void UsLock::left() {
    // A space that is already closed records no departure time.
    if (!state.get().on || !unlocked.get()) return;
    if (state.get().autoLock == 0)
        lock();
    else
        leftAt_ = Clock::I().nowMs();
}

void UsLock::entered() {
    // The departure time is cleared on every return, so absences do not add up: with a 300-second
    // delay, two of 200 seconds each leave the space open.
    const std::optional<qint64> since = std::exchange(leftAt_, std::nullopt);
    if (since && awayTooLong(*since)) lock();
}

QCoro::Task<bool> usSearchEntry(UsLock& lock, QString text) {
    const QString pin = text.trimmed();
    if (!lock.state.get().on || !lock.hidden() || !validUsPin(pin)) co_return false;
    auto opening = lock.unlock(pin);
    const PinResult result = co_await std::move(opening);
    // A wrong PIN, a required wait and a network error all give false, so the caller cannot tell
    // them from ordinary search text.
    co_return result.isOk();
}

}  // namespace fenk::us

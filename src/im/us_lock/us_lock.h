#pragma once
// The Us space's PIN lock for the signed-in user. The PIN lives only on the
// back end, which checks every try and limits guesses; the device keeps the
// last known state (never the PIN) under "usLock.<user id>" so the lock is
// right at once after a start. Being unlocked is never stored: every start
// and every account switch finds a lock that is on locked.
#include "util/json.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace fenk {
class Im;
class Preferences;
}  // namespace fenk

namespace fenk::api {
class BizApi;
}

namespace fenk::us {

struct UsLockState {
    bool on = false;
    bool hidden = false;  // only while on
    int autoLock = 60;    // seconds away from the tab: 0, 60 or 300
    qint64 updatedAt = 0;

    static UsLockState fromJson(const Json& value);
    Json toJson() const;
    bool operator==(const UsLockState&) const = default;
};

struct PinResult {
    enum class Kind { ok, wrong, wait, error };
    Kind kind = Kind::error;
    std::optional<int> left{};  // wrong: tries left when the back end says
    int wait = 60;              // wait: seconds
    QString text{};             // error: what to show

    static PinResult ok() { return {Kind::ok}; }
    static PinResult wrong(std::optional<int> left = std::nullopt) { return {Kind::wrong, left}; }
    bool isOk() const { return kind == Kind::ok; }
};

// Four to six ASCII digits and nothing else (callers trim first).
bool validUsPin(const QString& text);
// A refused PIN request: 403 wrong (with "left"), 429 wait ("wait", 60
// without), anything else an error with the given display text.
PinResult pinResultOf(int status, const Json& data, const QString& text);

using PinReply = std::pair<PinResult, std::optional<Json>>;

// The lock's view of the back end. PIN calls never throw; get and update let
// the back end's failure through.
struct UsLockApi {
    std::function<QCoro::Task<Json>()> get;
    std::function<QCoro::Task<PinReply>(QString pin, std::optional<QString> current)> set;
    std::function<QCoro::Task<PinReply>(QString pin)> off;
    std::function<QCoro::Task<Json>(std::optional<int> autoLock, std::optional<bool> hidden)> update;
    std::function<QCoro::Task<PinResult>(QString pin)> verify;
    std::function<QCoro::Task<PinReply>(QString passwordMd5, QString pin)> reset;

    // Over the signed-in user's back-end client.
    static UsLockApi over(Im& im);
    static UsLockApi over(std::function<api::BizApi&()> biz);
};

class UsLock : public QObject {
    Q_OBJECT
public:
    UsLock(UsLockApi api, Preferences& prefs, QObject* parent = nullptr);

    Observable<UsLockState> state;
    Observable<bool> unlocked{false};

    QCoro::Task<> load(QString userID);
    QCoro::Task<PinResult> unlock(QString pin);
    // Checks a PIN with the back end without opening the space (text that is
    // not a PIN is wrong without a request).
    QCoro::Task<PinResult> verify(QString pin);
    QCoro::Task<PinResult> setPin(QString pin, std::optional<QString> current = std::nullopt);
    QCoro::Task<PinResult> turnOff(QString pin);
    // passwordMd5: api::md5Hex of the login password as typed.
    QCoro::Task<PinResult> resetPin(QString passwordMd5, QString pin);
    QCoro::Task<> setHidden(bool hidden);
    QCoro::Task<> setAutoLock(int seconds);

    void lock();
    // The application went to the background: a lock that is on closes at once.
    void background();
    // The user left / came back to the Us tab.
    void left();
    void entered();

    // Also true once the user has been away from the tab for the auto-lock
    // delay: the state changes when they come back, but notifications and
    // pickers asking in between must already see the space closed.
    bool locked() const;
    bool hidden() const { return state.get().hidden; }
    bool isPrivate() const { return state.get().on && (locked() || hidden()); }
    const std::optional<QString>& owner() const { return owner_; }

private:
    void apply(const Json& reply);
    bool awayTooLong(qint64 since) const;

    UsLockApi api_;
    Preferences& prefs_;
    std::optional<QString> owner_{};
    std::optional<qint64> leftAt_{};
};

// The hidden space's way in from the chat search box: true when the text is
// the PIN of a hidden lock (which it then opens). Anything that is not a PIN,
// or a lock that is not hidden, never reaches the back end.
QCoro::Task<bool> usSearchEntry(UsLock& lock, QString text);

}  // namespace fenk::us

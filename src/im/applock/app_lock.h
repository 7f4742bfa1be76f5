#pragma once
// The local app lock: one password for the whole device, kept only as a
// salted derivation under the device-wide preference "appLock" and never sent
// anywhere. It covers the window at start (password stored, user signed in),
// on lockNow() and after a minute or more away; five wrong passwords in a row
// impose a 30 s wait.
//
//   AppLock::I()->locked.watch(this, [](const bool& covered) { ... });
//   const int r = co_await AppLock::I()->tryPassword(typed);  // 0 right, -1 wrong, n s wait
#include "util/json.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace fenk {

class Preferences;

class AppLock : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRelockAfterMs = 60'000;
    static constexpr qint64 kWaitMs = 30'000;
    static constexpr int kMaxFailures = 5;
    static inline const QString kKey = QStringLiteral("appLock");

    using Derive = std::function<QCoro::Task<QString>(QString password, QString saltHex)>;

    AppLock(Preferences& prefs, Observable<bool>& signedIn, QObject* parent = nullptr);

    // The one instance (start-up creates it); null before.
    static AppLock* I();
    static void setInstance(AppLock* lock);

    // 0: right (or no password set); -1: wrong; n > 0: seconds to wait first.
    // A stored salt that is not hex throws std::invalid_argument, writing nothing.
    QCoro::Task<int> tryPassword(QString password);
    // Throws std::runtime_error when the preference cannot be written.
    QCoro::Task<> setPassword(QString password);
    QCoro::Task<> remove();
    bool isSet() const { return read().has_value(); }
    void lockNow();
    void noteAway();
    void noteBack();

    // The stored record, when present and well-formed.
    std::optional<Json> read() const;

    Observable<bool> locked{false};
    Derive derive;
    std::function<qint64()> now;

private:
    void write(const Json& record);

    Preferences& prefs_;
    Observable<bool>& signedIn_;
    qint64 awayAt_ = 0;
};

}  // namespace fenk

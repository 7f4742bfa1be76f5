#pragma once
// Feed analytics: what the user does with feed posts (shown, watched to the
// end, viewed, skipped, not interested, opened), sent in batches for the
// personalised feed. A batch goes 10 s after its first event, or at once
// when the application leaves the screen; chunks of 50 events, each tried
// twice. While personalisation is off only "nope" is kept. At quit the
// queue and any batch on its way are given a bounded wait to go out.
#include "engine/app_lifecycle.h"
#include "engine/clock.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace fenk::feed {

class FeedEvents : public QObject {
    Q_OBJECT
public:
    struct Env {
        // POST "/moments/feed/events"; throws on failure.
        std::function<QCoro::Task<>(QList<Json> events)> send;
        // GET "/moments/feed/settings": the personalised flag.
        std::function<QCoro::Task<bool>()> loadPersonalized;
        static Env standard();  // the signed-in session's REST client
    };
    static constexpr int kChunk = 50;
    // How long quitting waits for unsent events.
    static constexpr int kQuitWaitMs = 3'000;

    static FeedEvents& I();
    // The app's instance when something made it already, else nullptr.
    static FeedEvents* made();
    // Tests: make I() answer this instance (nullptr: the app's own again).
    static void setInstance(FeedEvents* events);
    explicit FeedEvents(Env env);
    ~FeedEvents() override;

    qint64 interval = 10'000;
    // The user's personalised-feed setting as last known; the privacy page
    // reads and writes this very flag.
    bool personalized = true;

    void add(const QString& t, const QString& p, const QString& page, std::optional<qint64> pos = std::nullopt,
             std::optional<qint64> ms = std::nullopt, std::optional<qint64> pct = std::nullopt);
    QCoro::Task<> flush();
    QCoro::Task<> loadSettings();
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Sends what is queued and waits, at most ms, until nothing is queued or
    // on its way; true when all went out. Runs a nested event loop.
    bool drain(int ms);
    // Another account (or none) is signed in: what the last one queued is
    // dropped, never sent with the new account's token; the flag is
    // unknown again (true) until the new account's setting is loaded.
    void accountChanged();

    const QList<Json>& queued() const { return queue_; }
    int sending() const { return sending_; }
    bool observing() const { return observing_; }

signals:
    // Nothing is queued or on its way any more.
    void settled();

private:
    QCoro::Task<> sendChunk(QList<Json> chunk);
    void startObserving();

    Env env_;
    bool observing_ = false;
    int lifecycleObserver_ = -1;
    QList<Json> queue_;
    TimerHandle timer_;
    int sending_ = 0;
};

}  // namespace fenk::feed

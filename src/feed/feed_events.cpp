/*
 * Queues feed events and sends them in chunks. add starts a one-shot timer, and flush takes the
 * whole queue when it fires or when the application leaves the screen. sending_ counts the flushes
 * under way; the last one to end with an empty queue emits settled, which releases the bounded
 * wait of drain at quit.
 */
#include "feed/feed_events.h"

#include "api/biz_api.h"
#include "im/session/im.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace fenk::feed {
namespace {

// Returned by reference so that setInstance can assign through the call. An installed instance
// takes precedence over the own one and is not deleted here.
FeedEvents*& eventsInstalled() {
    static FeedEvents* events = nullptr;
    return events;
}

FeedEvents*& eventsOwn() {
    static FeedEvents* events = nullptr;
    return events;
}

bool eventsOnScreen(AppLifecycleState state) {
    return state == AppLifecycleState::Resumed || state == AppLifecycleState::Inactive;
}

}  // namespace

FeedEvents::Env FeedEvents::Env::standard() {
    Env env;
    env.send = [](QList<Json> events) -> QCoro::Task<> {
        auto job = Im::I().biz().feedEvents(std::move(events));
        co_await std::move(job);
    };
    env.loadPersonalized = [] { return Im::I().biz().feedPersonalized(); };
    return env;
}

FeedEvents& FeedEvents::I() {
    if (eventsInstalled()) return *eventsInstalled();
    if (!eventsOwn()) eventsOwn() = new FeedEvents(Env::standard());  // lives for the process
    return *eventsOwn();
}

// Unlike I(), creates nothing, so the answer may be null.
FeedEvents* FeedEvents::made() {
    return eventsInstalled() ? eventsInstalled() : eventsOwn();
}

// Drops the queued events, so they are not sent after the change, and returns personalized to its
// default until settings are loaded again.
void FeedEvents::accountChanged() {
    timer_.cancel();
    timer_ = {};
    queue_.clear();
    personalized = true;
}

void FeedEvents::setInstance(FeedEvents* events) {
    eventsInstalled() = events;
}

FeedEvents::FeedEvents(Env env) : env_(std::move(env)) {}

FeedEvents::~FeedEvents() {
    timer_.cancel();
    if (lifecycleObserver_ >= 0) AppLifecycle::I().removeObserver(lifecycleObserver_);
    // Otherwise I() would go on handing out a destroyed object.
    if (eventsInstalled() == this) eventsInstalled() = nullptr;
}

void FeedEvents::startObserving() {
    observing_ = true;
    lifecycleObserver_ = AppLifecycle::I().addObserver([this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
    // Unsent events get their bounded wait when the application quits.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { drain(kQuitWaitMs); });
}

void FeedEvents::add(const QString& t, const QString& p, const QString& page, std::optional<qint64> pos,
                     std::optional<qint64> ms, std::optional<qint64> pct) {
    if (p.isEmpty()) return;
    // With personalization off, only "nope" events are still queued.
    if (!personalized && t != QLatin1String("nope")) return;
    Json e = {{"t", t.toStdString()}, {"p", p.toStdString()}, {"page", page.toStdString()}};
    if (pos) e["pos"] = *pos;
    if (ms) e["ms"] = *ms;
    if (pct) e["pct"] = *pct;
    queue_.append(std::move(e));
    if (!observing_) startObserving();
    // A running timer is not restarted, so a steady stream of events cannot keep postponing the
    // send.
    if (!timer_.isActive())
        timer_ = Clock::I().singleShot(interval, this, [this] {
            timer_ = {};
            flush();
        });
}

QCoro::Task<> FeedEvents::flush() {
    timer_.cancel();
    timer_ = {};
    if (queue_.isEmpty()) co_return;
    // The object may be destroyed during an await; the guard is tested before any member is
    // touched again, and taken lives in the coroutine itself.
    QPointer<FeedEvents> self(this);
    // Emptied before the first await, so events added meanwhile wait for the next flush and none
    // is sent twice.
    const QList<Json> taken = std::exchange(queue_, {});
    ++sending_;
    for (qsizetype at = 0; at < taken.size(); at += kChunk) {
        auto sending = sendChunk(taken.mid(at, kChunk));
        co_await std::move(sending);
        if (!self) co_return;
    }
    if (--sending_ == 0 && queue_.isEmpty()) emit settled();
}

QCoro::Task<> FeedEvents::sendChunk(QList<Json> chunk) {
    // No exception leaves this loop, so flush goes on to the next chunk and its count in sending_
    // is taken back.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            auto job = env_.send(chunk);
            co_await std::move(job);
            co_return;
        } catch (...) {
            // one immediate retry, then the chunk is dropped
        }
    }
}

QCoro::Task<> FeedEvents::loadSettings() {
    QPointer<FeedEvents> self(this);
    try {
        auto job = env_.loadPersonalized();
        const bool on = co_await std::move(job);
        // When loading fails, the previous value stays.
        if (self) personalized = on;
    } catch (...) {
    }
}

void FeedEvents::didChangeAppLifecycleState(AppLifecycleState state) {
    if (!eventsOnScreen(state)) flush();
}

bool FeedEvents::drain(int ms) {
    if (queue_.isEmpty() && sending_ == 0) return true;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &FeedEvents::settled, &loop, &QEventLoop::quit);
    bound.start(ms);
    flush();
    // flush may finish without suspending and emit settled before the loop runs. A quit sent that
    // early has no effect, so without this test exec would wait for the whole bound.
    if (!queue_.isEmpty() || sending_ > 0) loop.exec();
    return queue_.isEmpty() && sending_ == 0;
}

}  // namespace fenk::feed

#include "moc_feed_events.cpp"

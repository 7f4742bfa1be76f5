/*
 * Reads a note's event stream and sends its operations, presence and version requests, turning
 * certain failures into the exceptions live editing acts on. Stream bytes pass through the UTF-8
 * decoder and the event parser to onEvent, and the stream closes with onError or onEnd, not both.
 * The returned subscription owns the reader, and destroying it stops the stream. A handler may do
 * that while it runs, so the reader checks itself and done_ again after calling out.
 */
#include "notes/live/biz_live_transport.h"

#include "api/biz_api.h"
#include "api/http_client.h"
#include "api/reply_reader.h"
#include "notes/live/collab.h"
#include "notes/live/live_requests.h"
#include "notes/live/sse_parser.h"
#include "services/i18n.h"

#include <QPointer>
#include <QStringDecoder>

namespace fenk::notes {

namespace {

// Reads one stream request; deleted with its subscription.
class StreamReader : public QObject {
public:
    StreamReader(api::Request request, LiveStreamHandlers handlers)
        : handlers_(std::move(handlers)) {
        run(std::move(request));
    }
    ~StreamReader() override { cancel(); }

    // No handler runs after this; the reply is dropped.
    void cancel() {
        // Set before the reply is touched, so that read and finished do nothing from here on. The
        // reply is disconnected before abort because abort emits finished. A second call, as from
        // the destructor, finds no reply and does nothing more.
        done_ = true;
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
            reply_ = nullptr;
        }
    }

private:
    QCoro::Task<> run(api::Request request) {
        // The coroutine can outlive the reader, so after the await no member may be used until
        // self has been checked.
        QPointer<StreamReader> self(this);
        QNetworkReply* reply = nullptr;
        try {
            reply = co_await api::sharedClient().open(std::move(request));
        } catch (...) {
            if (self) fail(std::current_exception());
            co_return;
        }
        if (!self) {
            // With the reader gone nobody else takes the reply, so it is ended and released here.
            reply->abort();
            reply->deleteLater();
            co_return;
        }
        reply_ = reply;
        connect(reply, &QNetworkReply::readyRead, this, [this] { read(); });
        connect(reply, &QNetworkReply::finished, this, [this] { finished(); });
        // A reply that finished before the connections were made will not signal again.
        if (reply->isFinished()) finished();
    }

    // False when the status is known and not 200 (the handler has been told).
    bool statusOk() {
        if (checked_) return true;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Leaves checked_ unset, so the status is asked for again on the next read or at the end.
        if (!status.isValid()) return true;  // not known yet
        checked_ = true;
        const int code = status.toInt();
        if (code == 200) return true;
        done_ = true;
        if (code == 403 || code == 404) {
            fail(std::make_exception_ptr(LiveGone()));
        } else {
            fail(std::make_exception_ptr(api::BizException(
                code, i18n::t(QStringLiteral("api.bizApi.requestFailed"), {{QStringLiteral("status"), code}}))));
        }
        return false;
    }

    void read() {
        if (done_ || !reply_ || !statusOk()) return;
        // The decoder keeps an incomplete sequence for the next call: an "é" split between two
        // chunks comes out with the second.
        const QString text = decoder_(reply_->readAll());
        QPointer<StreamReader> self(this);
        for (const QString& event : parser_.add(text)) {
            if (handlers_.onEvent) handlers_.onEvent(event);
            // One chunk can hold several events; those left are dropped once a handler has ended
            // the subscription.
            if (!self || done_) return;
        }
    }

    void finished() {
        if (done_ || !reply_) return;
        QPointer<StreamReader> self(this);
        if (auto failure = api::HttpClient::transportError(reply_)) {
            // The status goes before the transport error: a failed reply with status 404 is told
            // as LiveGone, and statusOk has then already called the handler.
            if (!statusOk()) return;
            done_ = true;
            fail(std::make_exception_ptr(*failure));
            return;
        }
        // Delivers what is still buffered, so the last events come before onEnd.
        read();
        if (!self || done_) return;
        if (!statusOk()) return;
        done_ = true;
        if (handlers_.onEnd) handlers_.onEnd();
    }

    void fail(std::exception_ptr error) {
        done_ = true;
        if (handlers_.onError) handlers_.onError(error);
    }

    LiveStreamHandlers handlers_;
    QPointer<QNetworkReply> reply_;
    QStringDecoder decoder_{QStringDecoder::Utf8};
    SseParser parser_;
    bool checked_ = false;
    bool done_ = false;
};

class ReaderSubscription : public LiveSubscription {
public:
    explicit ReaderSubscription(StreamReader* reader) : reader_(reader) {}
    // Deferred: a handler of this reader may be what ends the subscription.
    ~ReaderSubscription() override {
        if (!reader_) return;
        // Takes effect at once, while the deletion waits for the event loop; no event is delivered
        // in between.
        reader_->cancel();
        reader_->deleteLater();
    }

private:
    QPointer<StreamReader> reader_;
};

// An exception_ptr can be looked into only by rethrowing it. Failures without a status give -1,
// which matches no HTTP status.
int statusOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::BizException& e) {
        return e.status;
    } catch (...) {
        return -1;
    }
}

}  // namespace

std::unique_ptr<LiveSubscription> BizLiveTransport::connect(const QString& noteID, const QString& cid,
                                                            std::optional<qint64> since, LiveStreamHandlers handlers) {
    api::Request request;
    request.method = "GET";
    request.url = live_requests::noteLiveUrl(noteID, cid, since);
    // The token is fetched for each connection, so a reconnect uses the current one. Without a
    // token source the header carries an empty token.
    request.setHeader("Authorization", "Bearer " + (biz_.imTokenOf ? biz_.imTokenOf() : QString()).toUtf8());
    request.setHeader("Accept", "text/event-stream");
    request.responseType = api::ResponseType::Bytes;
    request.receiveTimeoutMs = kStreamReceiveTimeoutMs;
    return std::make_unique<ReaderSubscription>(new StreamReader(std::move(request), std::move(handlers)));
}

QCoro::Task<void> BizLiveTransport::postOps(QString noteID, qint64 base, Delta delta, QString cid) {
    std::exception_ptr failure;
    try {
        Json wire = collab::deltaToWire(delta);
        co_await live_requests::postNoteOps(biz_, noteID, base, std::move(wire), cid);
        co_return;
    } catch (const api::BizException&) {
        failure = std::current_exception();
    }
    const int status = statusOf(failure);
    // A 400 or 409 means these operations were refused, a 404 that the note is gone; other
    // statuses, such as 500, become OpsRetry. Exceptions that are not a BizException pass the
    // catch above and reach the caller unchanged.
    if (status == 400 || status == 409) throw OpsRejected();
    if (status == 404) throw LiveGone();
    throw OpsRetry();
}

QCoro::Task<void> BizLiveTransport::presence(QString noteID, QString cid, std::optional<NoteSel> sel) {
    // Built before the await: GCC 12 destroys temporaries of a conditional inside co_await twice.
    std::optional<Json> wire;
    if (sel) wire = sel->toJson();
    co_await live_requests::notePresence(biz_, noteID, cid, std::move(wire));
}

QCoro::Task<qint64> BizLiveTransport::version(QString noteID) {
    Json note;
    try {
        note = co_await live_requests::note(biz_, noteID);
    } catch (const api::BizException& e) {
        // A note deleted or unshared meanwhile ends the session, as the stream would.
        if (e.status == 403 || e.status == 404) throw LiveGone();
        throw;
    }
    co_return api::integer(note, "version");
}

}  // namespace fenk::notes

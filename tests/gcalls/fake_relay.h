/*
 * Lets tests run both ends of a group call with the relay between them played by plain objects.
 * install() fills the book's three relay hooks: a push records the kinds and reports them to the
 * book, a pull gives each asked track a mid or an error. On the client, FakeRelayEngine makes a
 * FakeRelayConnection, whose answerOffer cuts an offer at its sections and hands out one fake
 * track per new mid. The offer text ties the halves together, so the "m=" and "a=mid:" lines
 * written by the pull must match what answerOffer looks for.
 */
#pragma once
// A relay that speaks SDP and media ids only, in two halves: the back end's
// (answers pushes, offers pulled tracks with their mids, can report tracks
// not ready) and the client's (fake capture and a connection that turns the
// relay's offers into received tracks and reports its state as told).
#include "backend/calls/gcall_book.h"
#include "calls/rtc/fake_rtc.h"
#include "engine/clock.h"
#include "gcalls/gcall_relay.h"
#include "util/json_safe.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>

namespace fenk::test {

// ---- the back end's half ----
struct FakeSfu {
    // uid -> kinds it published
    QHash<QString, QStringList> published;
    // Pulls answer "not_ready" for these track keys (uid/kind).
    QSet<QString> notReady;
    // Pulls answer this error for these track keys.
    QHash<QString, QString> errors;
    // Counted before the error checks, so refused pulls are included and a test can see retries.
    QHash<QString, int> asks;  // track key -> times pulled
    int pulls = 0;
    int mids = 0;

    // The handlers keep bare pointers to this object and to the book, so both must stay in place
    // for as long as the relay hooks can be called.
    void install(backend::GcallBook& book) {
        backend::GcallBook* b = &book;
        book.relay.push = backend::GcallBook::answeredAtOnce([this, b](const QString& callID, const QString& uid, const Json& body) -> backend::GcallBook::Result {
            // Kinds add up over pushes: "audio" first and "video" later reports both the second
            // time, and a repeated kind is listed once.
            QStringList& kinds = published[uid];
            for (const Json& t : jsafe::list(body, "tracks")) {
                const QString kind = QString::fromStdString(jsafe::text(t, "kind"));
                if (!kinds.contains(kind)) kinds << kind;
            }
            b->published(callID, uid, kinds);
            return Json{{"sdp", "v=0\r\nanswer\r\n"}};
        });
        book.relay.pull = backend::GcallBook::answeredAtOnce([this](const QString&, const QString&, const Json& body) -> backend::GcallBook::Result {
            ++pulls;
            Json tracks = Json::array();
            std::string offer = "v=0\r\n";
            for (const Json& t : jsafe::list(body, "tracks")) {
                const QString uid = QString::fromStdString(jsafe::text(t, "uid"));
                const QString kind = QString::fromStdString(jsafe::text(t, "kind"));
                Json entry = {{"uid", uid.toStdString()}, {"kind", kind.toStdString()}};
                ++asks[uid + "/" + kind];
                // A set error wins over "not_ready", and a kind its owner has not pushed yet is
                // "not_ready" without being listed in notReady.
                if (errors.contains(uid + "/" + kind)) {
                    entry["error"] = errors.value(uid + "/" + kind).toStdString();
                } else if (notReady.contains(uid + "/" + kind) || !published.value(uid).contains(kind)) {
                    entry["error"] = "not_ready";
                } else {
                    // The count runs on over all pulls (r1, r2, r3), so a later offer never reuses
                    // a mid; answerOffer would skip a reused one as already known.
                    const std::string mid = "r" + std::to_string(++mids);
                    entry["mid"] = mid;
                    offer += "m=" + std::string(kind == "audio" ? "audio" : "video") + " 9 RTP 96\r\na=mid:" + mid + "\r\n";
                }
                tracks.push_back(entry);
            }
            Json reply = {{"tracks", tracks}};
            // The bare "v=0\r\n" is 5 characters long, so "sdp" is left out when no asked track
            // got a section.
            if (offer.size() > 5) reply["sdp"] = offer;
            return reply;
        });
        book.relay.renegotiate = backend::GcallBook::answeredAtOnce(
            [](const QString&, const QString&, const Json&) -> backend::GcallBook::Result { return Json::object(); });
    }
};

// ---- the client's half ----
class FakeRelayConnection final : public gcalls::RelayConnection {
public:
    explicit FakeRelayConnection(QObject* context) : context_(context) {}
    // Offers just the items of this call, but mids go on counting: two tracks get "0" and "1", and
    // the next publish starts at "2". A kind other than "audio" is offered as video.
    QCoro::Task<gcalls::PublishOffer> publish(std::vector<gcalls::LocalTrack> items) override {
        gcalls::PublishOffer offer;
        offer.sdp = QStringLiteral("v=0\r\n");
        for (const auto& item : items) {
            const QString mid = QString::number(nextMid_++);
            offer.mids << mid;
            offer.sdp += QStringLiteral("m=%1 9 RTP 96\r\na=mid:%2\r\n").arg(item.kind == "audio" ? "audio" : "video", mid);
            published << item.kind;
        }
        co_return offer;
    }
    // Reports connected once at most; answers to later offers leave the state alone.
    QCoro::Task<> setAnswer(QString) override {
        // The path comes up once the relay answered, a turn later (as a real stack would).
        if (autoConnect && !connectedOnce_) {
            connectedOnce_ = true;
            // The queued call holds its own share of the flag, so it can look at it after the
            // connection is gone and touch "this" only while the flag is still true.
            auto alive = alive_;
            QMetaObject::invokeMethod(context_, [this, alive] {
                if (*alive) tell(rtc::ConnectionState::connected);
            }, Qt::QueuedConnection);
        }
        co_return;
    }
    QCoro::Task<QString> answerOffer(QString sdp) override {
        // The piece before the first "m=" has no mid and is skipped. From "audio 9 RTP
        // 96\r\na=mid:r1\r\n" the text after the 6 characters of "a=mid:" up to the line end gives
        // r1.
        for (const QString& section : sdp.split(QStringLiteral("m="), Qt::SkipEmptyParts)) {
            const qsizetype at = section.indexOf(QLatin1String("a=mid:"));
            if (at < 0) continue;
            const QString mid = section.mid(at + 6).section(QStringLiteral("\r\n"), 0, 0);
            if (receivers_.contains(mid)) continue;
            const bool audio = section.startsWith(QLatin1String("audio"));
            auto track = std::make_shared<rtc::FakeTrack>(audio ? QStringLiteral("audio") : QStringLiteral("video"));
            // Stored before onTrack is called, so a receiverTrack() lookup from inside the
            // callback already finds the track.
            receivers_.insert(mid, track);
            if (onTrack) onTrack(mid, track, nullptr);
        }
        co_return QStringLiteral("v=0\r\nour answer\r\n");
    }
    rtc::TrackPtr receiverTrack(const QString& mid) const override { return receivers_.value(mid); }
    void detach(const QString& kind) override { detached << kind; }
    QCoro::Task<std::vector<gcalls::LevelReport>> levels() override { co_return levelReports; }
    void setIceServers(const Json&) override { ++iceUpdates; }
    // Clearing the flag drops a connected report that is still queued.
    void close() override {
        closed = true;
        *alive_ = false;
    }
    ~FakeRelayConnection() override { *alive_ = false; }

    void tell(rtc::ConnectionState s) {
        if (onState) onState(s);
    }

    bool autoConnect = true;
    bool closed = false;
    int iceUpdates = 0;
    QStringList published, detached;
    std::vector<gcalls::LevelReport> levelReports;

private:
    QPointer<QObject> context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QHash<QString, rtc::TrackPtr> receivers_;
    int nextMid_ = 0;
    bool connectedOnce_ = false;
};

// Is a QObject so that it can be the context on which its connections queue their state reports.
class FakeRelayEngine final : public QObject, public gcalls::RelayEngine {
public:
    QCoro::Task<rtc::StreamPtr> userMedia(bool video) override {
        // Thrown inside a coroutine, so the caller meets it when awaiting the task; connect()
        // below throws straight from the call.
        if (refuseMedia) throw std::runtime_error("refused");
        auto stream = std::make_shared<rtc::FakeStream>();
        stream->add(std::make_shared<rtc::FakeTrack>(video ? QStringLiteral("video") : QStringLiteral("audio")));
        opened.push_back(stream);
        co_return stream;
    }
    QCoro::Task<rtc::StreamPtr> screenMedia() override {
        if (!hasScreen) throw std::runtime_error("no screen");
        auto stream = std::make_shared<rtc::FakeStream>();
        stream->add(std::make_shared<rtc::FakeTrack>(QStringLiteral("video")));
        opened.push_back(stream);
        co_return stream;
    }
    std::unique_ptr<gcalls::RelayConnection> connect(const Json&) override {
        // Noted before the failure check, so failed attempts have a time too, while connections
        // counts the ones that succeeded.
        connectTimes.push_back(Clock::I().nowMs());
        if (failConnect) throw std::runtime_error("no connection");
        auto c = std::make_unique<FakeRelayConnection>(this);
        // Copied at this moment: changing the engine's flag later affects new connections, not
        // this one.
        c->autoConnect = autoConnect;
        last = c.get();
        ++connections;
        return c;
    }
    rtc::StreamPtr wrap(const rtc::TrackPtr& track, const QString&) override {
        auto stream = std::make_shared<rtc::FakeStream>();
        stream->add(track);
        return stream;
    }
    void setSpeaker(bool) override {}

    bool refuseMedia = false, hasScreen = true, autoConnect = true, failConnect = false;
    std::vector<qint64> connectTimes;
    int connections = 0;
    FakeRelayConnection* last = nullptr;  // valid while the service holds it
    // Shared ownership keeps each captured stream here after the caller drops it, so allStopped()
    // can still check its tracks. Streams from wrap() are not kept; with nothing opened the answer
    // is true.
    std::vector<std::shared_ptr<rtc::FakeStream>> opened;
    bool allStopped() const {
        for (const auto& s : opened)
            for (const auto& t : s->tracks())
                if (!t->stopped()) return false;
        return true;
    }
};

}  // namespace fenk::test

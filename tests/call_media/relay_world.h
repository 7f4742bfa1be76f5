#pragma once
// Members of a group in calls through the local back end's media relay, each
// with the real GStreamer engine on loopback and its own test tone and
// picture. The shared clock follows real time while the media runs.
#include "backend/calls/media_relay/media_relay.h"
#include "backend/calls/media_relay/relay_call.h"
#include "call_media/media_checks.h"
#include "calls/gst/gst_engine.h"
#include "calls/gst/gst_relay_connection.h"
#include "calls/gst/gst_relay_engine.h"
#include "gcalls/gcall_world.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace fenk::test {

// Media runs in real time; a loaded machine connects slowly.
constexpr int kRelayDeadlineMs = 120'000;

struct Member {
    const char* user;
    const char* device;
    double tone;
    int picture;
};

class RelayCallWorld : public GcallWorld {
protected:
    RelayCallWorld() { config = Json{{"gcallMaxPeople", 8}, {"gcallMaxVideo", 8}}; }
    void SetUp() override {
        GcallWorld::SetUp();
        if (HasFatalFailure()) return;
        // As the back-end program sets it up.
        relay = &backend::relay::installMediaRelay(server);
    }
    // Waits for what the media does, the shared clock following real time
    // (pull retries and pings run on it).
    bool waitMedia(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        qint64 last = 0;
        while (!done()) {
            if (t.elapsed() > kRelayDeadlineMs) return false;
            waitUntil(done, 50);
            const qint64 now = t.elapsed();
            clock.clock.advance(now - last);
            last = now;
        }
        return true;
    }
    // A signed-in member whose calls run on a real engine of its own.
    GcallParty* mediaParty(const Member& m) {
        rtc::gst::MediaOptions o;
        o.testSources = true;
        o.toneHz = m.tone;
        o.picture = m.picture;
        o.recordTo = recordings.filePath(QString::fromLatin1(m.user) + ".wav");
        o.width = 320;
        o.height = 180;
        o.fps = 15;
        o.loopbackOnly = [] { return true; };
        engines.push_back(std::make_unique<rtc::gst::GstRelayEngine>(o));
        GcallParty* p = party(m.user, m.device);
        p->media = engines.back().get();
        p->newService();
        return p;
    }
    // Waits for a few of the other's pictures on the viewer's screen; the
    // last one, or a null picture when none came.
    QImage seenOf(GcallParty& viewer, const QString& uid) {
        const QString key = uid + "/video";
        auto view = screens.createRenderer();
        int frames = 0;
        view->onFrame = [&] { ++frames; };
        const bool seen = waitMedia([&] {
            const auto stream = viewer.service->remoteStreams.value(key);
            if (stream && view->stream() != stream) {
                view->setStream(stream);
                frames = 0;
            }
            return frames >= 3 && !view->frame().isNull();
        });
        if (!seen)
            ADD_FAILURE() << viewer.userID.toStdString() << " saw no picture of " << uid.toStdString() << ": stream "
                          << viewer.service->remoteStreams.contains(key) << ", frames " << frames << ", "
                          << pullsOf(viewer);
        return seen ? view->frame() : QImage();
    }
    // What a member asked the relay for and was given (for failure messages).
    std::string pullsOf(GcallParty& p) {
        QStringList mids;
        for (auto it = p.service->midKeys().cbegin(); it != p.service->midKeys().cend(); ++it)
            mids << it.key() + "=" + it.value();
        QStringList pulls;
        for (const QString& r : p.sent)
            if (r.contains("/pull") || r.contains("/push")) pulls << r.section('/', -1);
        return ("asked " + QStringList(p.service->asked().values()).join(",") + ", mids " + mids.join(",") +
                ", requests " + pulls.join(" "))
            .toStdString();
    }
    // The picture the member sends (what its own camera shows).
    QImage ownPicture(GcallParty& p) {
        if (!waitMedia([&] { return p.service->cam && p.service->camOn; })) return {};
        auto self = screens.createRenderer();
        self->setStream(p.service->cam);
        return waitMedia([&] { return !self->frame().isNull(); }) ? self->frame() : QImage();
    }

    backend::relay::MediaRelay* relay = nullptr;
    QTemporaryDir recordings;
    std::vector<std::unique_ptr<rtc::gst::GstRelayEngine>> engines;
    rtc::gst::GstRtcEngine screens;
};

}  // namespace fenk::test

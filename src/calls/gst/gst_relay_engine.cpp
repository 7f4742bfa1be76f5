/*
 * Builds the media side of a group call: capture streams, relay connections and stream wrappers
 * for received tracks. Microphone, camera and screen each run as a LocalStream of their own, and
 * the caller gets it only after its start on a worker has succeeded; a failed start arrives as an
 * exception from the awaited task.
 */
#include "calls/gst/gst_relay_engine.h"

#include "calls/gst/gst_relay_connection.h"

#include <stdexcept>

namespace fenk::rtc::gst {

GstRelayEngine::GstRelayEngine(MediaOptions options) : options_(std::move(options)) {
    if (!options_.testSources) {
        options_.width = 640;
        options_.height = 360;
        options_.fps = 24;
        options_.videoBitrate = 600'000;
    }
}

QCoro::Task<StreamPtr> GstRelayEngine::userMedia(bool video) {
    // The microphone alone, or the camera alone: each is published as its own track.
    auto stream = std::make_shared<LocalStream>(options_, video, !video);
    co_await LocalStream::startOnWorker(stream);
    co_return stream;
}

QCoro::Task<StreamPtr> GstRelayEngine::screenMedia() {
    ensureGst();
    // Works on a copy, because options_ also feeds later camera captures and connections, which
    // must keep their own size and bitrate.
    MediaOptions o = options_;
    QString source;
    if (o.testSources) {
        source = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    } else {
        // Only the plugin's presence matters: the reference goes back at once, and f is afterwards
        // just compared with null.
        GstElementFactory* f = gst_element_factory_find("ximagesrc");
        if (f) gst_object_unref(f);
        if (!f || qEnvironmentVariableIsEmpty("DISPLAY")) throw std::runtime_error("no screen");
        o.width = 1280;
        o.height = 720;
        o.fps = 15;
        o.videoBitrate = 1'200'000;
        source = QStringLiteral("ximagesrc use-damage=false ! videoconvert ! videoscale add-borders=true ! videorate");
    }
    auto stream = std::make_shared<LocalStream>(o, true, false, source);
    co_await LocalStream::startOnWorker(stream);
    co_return stream;
}

std::unique_ptr<gcalls::RelayConnection> GstRelayEngine::connect(const Json& iceServers) {
    return std::make_unique<GstRelayConnection>(options_, iceServers);
}

StreamPtr GstRelayEngine::wrap(const TrackPtr& track, const QString&) {
    // A received track already has its stream (with its pictures).
    if (auto* t = dynamic_cast<RelayTrack*>(track.get()))
        if (auto s = t->stream.lock()) return s;
    auto stream = std::make_shared<RemoteStream>();
    stream->adopt(track);
    return stream;
}

}  // namespace fenk::rtc::gst

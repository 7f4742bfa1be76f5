// The capture hands its samples to a call's pipeline through app sources that
// stamp them with that pipeline's running time. While the call's pipeline
// starts, a source already has the clock but not yet the base time: a sample
// given then is stamped with the clock's absolute time, hours ahead, and the
// call's sender (which syncs to the clock) waits for it for good.
#include "calls/gst/gst_streams.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

using namespace fenk;
using namespace fenk::test;

namespace {

struct PipelineOwner {
    void operator()(GstElement* p) const {
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    }
};

// What reached one of the call's sinks: each buffer's stamp and the running
// time when it came.
struct Arrivals {
    std::mutex mutex;
    std::vector<std::pair<GstClockTime, GstClockTime>> seen;

    size_t count() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
    static void onHandoff(GstElement* sink, GstBuffer* buffer, GstPad*, gpointer self) {
        auto* a = static_cast<Arrivals*>(self);
        GstClock* clock = gst_element_get_clock(sink);
        const GstClockTime now = clock ? gst_clock_get_time(clock) - gst_element_get_base_time(sink) : 0;
        if (clock) gst_object_unref(clock);
        std::lock_guard lock(a->mutex);
        a->seen.emplace_back(GST_BUFFER_PTS(buffer), now);
    }
};

}  // namespace

TEST(CaptureOutlets, SamplesReachTheCallStampedWithItsRunningTime) {
    rtc::gst::ensureGst();
    rtc::gst::MediaOptions o;
    o.testSources = true;
    o.width = 160;
    o.height = 90;
    o.fps = 15;
    rtc::gst::LocalStream capture(o, true);
    capture.start();

    Arrivals heard, seen;  // outlive the pipeline, whose threads write them
    GError* error = nullptr;
    std::unique_ptr<GstElement, PipelineOwner> owner(gst_parse_launch(
        "appsrc name=audio is-live=true do-timestamp=true format=time"
        " caps=audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"
        " ! fakesink name=heard sync=false async=false signal-handoffs=true"
        " appsrc name=video is-live=true do-timestamp=true format=time"
        " caps=video/x-raw,format=I420,width=160,height=90,framerate=15/1"
        " ! fakesink name=seen sync=false async=false signal-handoffs=true",
        &error));
    ASSERT_EQ(error, nullptr) << error->message;
    GstElement* call = owner.get();
    const std::pair<const char*, Arrivals*> sinks[] = {{"heard", &heard}, {"seen", &seen}};
    for (auto [name, arrivals] : sinks) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(call), name);
        g_signal_connect(sink, "handoff", G_CALLBACK(&Arrivals::onHandoff), arrivals);
        gst_object_unref(sink);
    }
    // The bin holds them as long as the capture may push into them.
    GstElement* audio = gst_bin_get_by_name(GST_BIN(call), "audio");
    GstElement* video = gst_bin_get_by_name(GST_BIN(call), "video");
    gst_object_unref(audio);
    gst_object_unref(video);

    // The call's pipeline half way through its start: its sources take
    // buffers and have the clock, but their base time is not set yet.
    gst_element_set_state(call, GST_STATE_PAUSED);
    GstClock* clock = gst_system_clock_obtain();
    gst_element_set_clock(audio, clock);
    gst_element_set_clock(video, clock);
    gst_object_unref(clock);
    capture.attachAudio(audio);
    capture.attachVideo(video);
    // A few pictures of the capture: many samples were offered meanwhile.
    const qint64 before = capture.feed()->frames();
    ASSERT_TRUE(waitUntil([&] { return capture.feed()->frames() >= before + 5; }));

    gst_element_set_state(call, GST_STATE_PLAYING);
    ASSERT_TRUE(waitUntil([&] { return heard.count() >= 20 && seen.count() >= 5; }));
    capture.attachAudio(nullptr);
    capture.attachVideo(nullptr);
    owner.reset();
    // Stamped when given, so never ahead of the time it arrived.
    for (auto [name, arrivals] : sinks) {
        std::lock_guard lock(arrivals->mutex);
        int unstamped = 0, ahead = 0;
        GstClockTime worst = 0, worstAt = 0;
        for (auto [stamp, at] : arrivals->seen) {
            if (!GST_CLOCK_TIME_IS_VALID(stamp)) ++unstamped;
            else if (stamp > at + GST_SECOND && ++ahead == 1) std::tie(worst, worstAt) = std::pair(stamp, at);
        }
        EXPECT_EQ(unstamped, 0) << name;
        EXPECT_EQ(ahead, 0) << name << " of " << arrivals->seen.size() << ": stamped " << GST_TIME_AS_MSECONDS(worst)
                            << " ms, arrived at " << GST_TIME_AS_MSECONDS(worstAt) << " ms";
    }
}

// A switch to voice stops the video track alone: the camera is released at
// once while the microphone keeps capturing; the last track ends it all.
TEST(CaptureOutlets, StoppingThePictureAloneReleasesTheCamera) {
    rtc::gst::ensureGst();
    rtc::gst::MediaOptions o;
    o.testSources = true;
    o.width = 160;
    o.height = 90;
    o.fps = 15;
    rtc::gst::LocalStream capture(o, true);
    capture.start();
    ASSERT_TRUE(capture.cameraOpen());
    rtc::TrackPtr audio, video;
    for (const auto& t : capture.tracks()) (t->kind() == "video" ? video : audio) = t;
    ASSERT_TRUE(audio && video);
    video->stop();
    EXPECT_FALSE(capture.cameraOpen()) << "the camera stays on after the picture stopped";
    EXPECT_TRUE(capture.capturing()) << "the microphone stopped with the camera";
    audio->stop();
    EXPECT_FALSE(capture.capturing());
}

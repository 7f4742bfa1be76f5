#pragma once
// The call media engine on GStreamer: one webrtcbin per call. Capture runs
// in a pipeline of its own (microphone through webrtcdsp, camera or a test
// picture) and feeds the call's pipeline; the peer's sound plays (and may be
// recorded to a WAV file), its picture goes to our renderers. GStreamer works
// on its own threads: every event it raises is posted to the UI thread and
// dropped there when its call has been closed since.
#include "calls/rtc/audio_routes.h"
#include "calls/rtc/rtc_engine.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

typedef struct _GstElement GstElement;

namespace fenk::rtc::gst {

class GstPeer;

// A camera or a sound output of this machine; `make` builds its element (a
// source or a sink, floating), on any thread.
struct MediaDevice {
    QString name{};
    std::function<GstElement*()> make{};
};

struct MediaDevices {
    std::vector<MediaDevice> cameras{};
    std::vector<MediaDevice> outputs{};
};

// The machine's cameras and sound outputs as GStreamer's device monitor lists
// them; probed once (slow: every device is asked), on whatever thread first
// asks, which is the start-up's worker after the first frame.
const MediaDevices& probedDevices();

struct MediaOptions {
    // Live test sources instead of devices: a tone and a moving picture.
    bool testSources = false;
    double toneHz = 440;
    int picture = 0;  // which test picture (background colour)
    // Where what is heard is recorded (WAV, 48 kHz mono); empty: nowhere.
    QString recordTo{};
    // The microphone's processing switches.
    bool echoCancel = true;
    bool noiseSuppression = true;
    bool gainControl = true;
    int width = 1280, height = 720, fps = 30;
    int videoBitrate = 1'500'000;  // bits per second, the encoder's cap
    // True when ICE should use 127.0.0.1 only (a back end on this machine).
    std::function<bool()> loopbackOnly{};
    // The cameras and outputs to switch between; unset: the probed ones, or
    // none with test sources. With fewer than two of a kind the capture and
    // the sound use the system's default device.
    std::function<MediaDevices()> devices{};
    MediaDevices listDevices() const;

    // FENK_MEDIA=test picks test sources (FENK_MEDIA_TONE sets the tone in Hz,
    // else it differs per process); FENK_MEDIA_OUT names the recording.
    static MediaOptions fromEnvironment();
};

class GstRtcEngine final : public RtcEngine, public AudioRoutes {
public:
    explicit GstRtcEngine(MediaOptions options = MediaOptions::fromEnvironment());
    ~GstRtcEngine() override;

    QCoro::Task<StreamPtr> openMedia(bool video) override;
    std::unique_ptr<PeerConnection> createPeer(const PeerConfig& config) override;
    std::unique_ptr<VideoRenderer> createRenderer() override;
    // Moves the calls' sound to the second output (on) or back to the first.
    void setSpeaker(bool on) override;
    // Outputs listed: the switch says it is not available with fewer than two.
    int audioOutputs() override { return int(options_.listDevices().outputs.size()); }
    bool speaker() const { return speaker_; }

    MediaOptions& options() { return options_; }
    // The GStreamer elements a call needs that this machine lacks (empty when
    // all are there). Starts GStreamer on first use.
    static QStringList missingElements();
    // Starts GStreamer and loads the plugins of those elements, so the first
    // call does not wait for them (run on a worker thread after start-up).
    static void warm();

private:
    MediaOptions options_;
    bool speaker_ = false;
    std::vector<QPointer<GstPeer>> peers_;
};

}  // namespace fenk::rtc::gst

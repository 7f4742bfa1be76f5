#pragma once
// Renderers for the group-call screens in tests: each shows a picture only
// once the test delivers one (as a real renderer shows the first decoded
// frame some time after it got its stream).
#include "calls/rtc/rtc_engine.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <vector>

namespace fenk::test {

class TestRenderer final : public rtc::VideoRenderer {
public:
    explicit TestRenderer(std::shared_ptr<std::vector<TestRenderer*>> live) : live_(std::move(live)) {
        live_->push_back(this);
    }
    ~TestRenderer() override { std::erase(*live_, this); }
    void setStream(const rtc::StreamPtr& s) override { stream_ = s; }
    rtc::StreamPtr stream() const override { return stream_; }
    void setMirror(bool on) override { mirror = on; }
    void setCover(bool) override {}
    QImage frame() const override { return frame_; }
    // A 4:3 picture of one colour with a lighter stripe on its left side
    // (so a mirrored picture can be told apart).
    void deliver(QColor color) {
        frame_ = QImage(160, 120, QImage::Format_RGB32);
        frame_.fill(color);
        for (int y = 0; y < frame_.height(); ++y)
            for (int x = 0; x < 60; ++x) frame_.setPixelColor(x, y, color.lighter(170));
        if (onFrame) onFrame();
    }
    bool mirror = false;

private:
    std::shared_ptr<std::vector<TestRenderer*>> live_;
    rtc::StreamPtr stream_;
    QImage frame_;
};

struct TestRenderers {
    std::shared_ptr<std::vector<TestRenderer*>> live = std::make_shared<std::vector<TestRenderer*>>();
    std::function<std::unique_ptr<rtc::VideoRenderer>()> maker() {
        return [l = live] { return std::make_unique<TestRenderer>(l); };
    }
    TestRenderer* of(const rtc::StreamPtr& stream) const {
        for (TestRenderer* r : *live)
            if (stream && r->stream() == stream) return r;
        return nullptr;
    }
};

}  // namespace fenk::test

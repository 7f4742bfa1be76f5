#pragma once
// The runner's desktop channel as the application sees it: a host window with
// its DesktopIntegration, the app-side channel to call it, and a recorder of
// the calls the runner makes to the application.
#include "engine/method_channel.h"
#include "runner/desktop_integration.h"
#include "runner/host_window.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>

#include <memory>
#include <vector>

namespace fenk {
// Readable values in failure messages.
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << value.debugString();
}
}  // namespace fenk

namespace fenk::runner {

class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<HostWindow>();
        window->show();
        desktop = std::make_unique<DesktopIntegration>(window.get());
        window->setDesktop(desktop.get());
        desktop->start();  // as the runner does after the first frame
        BinaryMessenger::I().setHandler("fenk/desktop", [this](const QByteArray& m, BinaryReply r) {
            toApp.push_back(codec::decodeMethodCall(m));
            r(codec::encodeSuccess({}));
        });
    }
    void TearDown() override {
        BinaryMessenger::I().setHandler("fenk/desktop", {});
        window->setDesktop(nullptr);
        desktop.reset();
        window.reset();
    }

    MethodResult call(const std::string& method, Value argument = {}) {
        return test::await(channel.invokeMethod(method, std::move(argument)));
    }

    static Value::Bytes pngOf(const QImage& image) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return Value::Bytes(png.begin(), png.end());
    }
    static QImage samplePicture() {
        QImage image(5, 4, QImage::Format_ARGB32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgba(x * 50, y * 60, 90, 255));
        return image;
    }

    MethodChannel channel{"fenk/desktop"};
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<DesktopIntegration> desktop;
    std::vector<MethodCall> toApp;
};

}  // namespace fenk::runner

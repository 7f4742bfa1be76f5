// Received pictures while the UI thread is busy: the feed keeps only the
// newest and wakes the UI thread once, however many arrive meanwhile, so a
// stalled screen never piles up pictures or events.
#include "calls/gst/gst_streams.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>

#include <thread>

namespace fenk::test {
namespace {

TEST(RemoteFeed, KeepsTheNewestPictureAndWakesTheScreenOnce) {
    rtc::gst::FrameFeed feed;
    int wakes = 0;
    feed.listen([&] { ++wakes; });
    // A streaming thread delivers 500 pictures before the UI thread looks.
    std::thread streaming([&] {
        for (int i = 0; i < 500; ++i) {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(QColor::fromRgb(i % 256, 0, 0));
            feed.push(std::move(picture));
        }
    });
    streaming.join();
    EXPECT_EQ(feed.frames(), 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(wakes, 1) << "one wake-up for everything that came meanwhile";
    EXPECT_EQ(qRed(feed.latest().pixel(0, 0)), 499 % 256) << "the newest picture is shown";
    // The next picture wakes it again.
    feed.push(QImage(8, 8, QImage::Format_RGB32));
    QCoreApplication::processEvents();
    EXPECT_EQ(wakes, 2);
}

}  // namespace
}  // namespace fenk::test

#include "runner/font_warm_up.h"

#include <gtest/gtest.h>
#include <QFontDatabase>

namespace fenk::runner {
namespace {

// main may leave (a failed start) before the application exists, or ask for
// the font list after it already waited: the thread ends in every order, and
// once the application said it was ready the toolkit's list is there.
TEST(FontWarmUp, EndsInEveryOrderMainMayCallIt) {
    { FontWarmUp neverReady; }
    {
        FontWarmUp readyTooLate;
        readyTooLate.wait();
        readyTooLate.applicationReady();
        readyTooLate.wait();
    }
    FontWarmUp fonts;
    fonts.applicationReady();
    fonts.wait();
    fonts.wait();
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

}  // namespace
}  // namespace fenk::runner

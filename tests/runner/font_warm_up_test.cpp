#include "runner/font_warm_up.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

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

// The interface's first family ships beside the program and is the one text is
// drawn with, in either order main may call (the suite may run on one
// processor or several: both paths add it).
TEST(FontWarmUp, TheBundledInterfaceFamilyIsTheOneDrawnWith) {
    {
        FontWarmUp readyTooLate;
        readyTooLate.wait();
        readyTooLate.applicationReady();
    }
    QFont font;
    font.setFamilies({"Noto Sans", "Noto Sans CJK SC"});
    EXPECT_EQ(QFontInfo(font).family(), "Noto Sans");
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    EXPECT_EQ(QFontInfo(bold).family(), "Noto Sans");
    EXPECT_TRUE(QFontInfo(bold).bold());
}

}  // namespace
}  // namespace fenk::runner

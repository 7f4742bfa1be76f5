// Link previews of the local back end: loopback pages of its own table only.
#include "backend/messaging/preview_routes.h"

#include <gtest/gtest.h>

namespace fenk::test {
namespace {

TEST(PreviewRoutes, AnswersLoopbackPagesOfItsTableOnly) {
    const auto trail = backend::loopbackPreview("http://127.0.0.1:8123/demo/trail");
    ASSERT_TRUE(trail);
    EXPECT_EQ((*trail)["title"], "East ridge trail");
    EXPECT_TRUE(backend::loopbackPreview("https://localhost/demo/recipe"));
    EXPECT_EQ((*backend::loopbackPreview("http://[::1]/demo/untitled"))["title"], "");
    for (const char* refused : {"http://example.com/demo/trail", "http://10.0.0.1/demo/trail",
                                "file:///demo/trail", "http://127.0.0.1/other", "not a url"})
        EXPECT_FALSE(backend::loopbackPreview(refused)) << refused;
}

}  // namespace
}  // namespace fenk::test

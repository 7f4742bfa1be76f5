// Articles on the fenk-backend program: an article is read by anyone signed
// in and deleted only by its author.
#include "backend_program/program_calls.h"

#include "api/biz_api.h"

using namespace fenk;
using api::ArticleBlock;
using fenk::test::await;

namespace {

constexpr int kArticleDeadline = test::kProgramDeadline;

class ArticleRoutesTest : public test::ProgramRoutesTest {
protected:
    QString userToken(const char* user, const char* password) {
        return QString::fromUtf8(tokenOf(user, password));
    }
};

TEST_F(ArticleRoutesTest, AnyoneReadsOnlyTheAuthorDeletes) {
    const QString alice = userToken("alice", "alice-demo-1"), bob = userToken("bob", "bob-demo-2");
    // The token callback captures the local string by reference, so alice and bob must outlive
    // both clients. Each client signs in as one user, which lets the test compare what the two may
    // do with the same article.
    api::BizApi aliceApi([&] { return alice; }, [] { return QString(); });
    api::BizApi bobApi([&] { return bob; }, [] { return QString(); });

    // The title goes out with spaces around it and has to come back as "Trip". The picture block
    // comes first, yet the summary is taken from the paragraph and the cover from the picture.
    const api::ArticleCardInfo card = await(
        aliceApi.createArticle("  Trip  ", {ArticleBlock::picture("https://x.test/p.jpg"),
                                            ArticleBlock::paragraph("Day one by the sea")}),
        kArticleDeadline);
    EXPECT_FALSE(card.id.isEmpty());
    EXPECT_EQ(card.title, "Trip");
    EXPECT_EQ(card.summary, "Day one by the sea");
    EXPECT_EQ(card.cover, "https://x.test/p.jpg");

    const api::Article read = await(bobApi.getArticle(card.id), kArticleDeadline);
    EXPECT_EQ(read.author, "u1001") << "the author's user id, which the page compares with the signed-in user";
    ASSERT_EQ(read.blocks.size(), 2);
    EXPECT_EQ(read.blocks[0].type, "img");
    EXPECT_TRUE(read.createdAt);

    struct Refusal {
        const char* what;
        std::function<QCoro::Task<Json>()> call;
        int status;
    };
    // The calls are wrapped in lambdas, so no request is sent until the loop below runs. The 403
    // row needs the article to exist still, which is why alice deletes it after the loop.
    const std::vector<Refusal> refusals = {
        {"someone else deletes", [&] { return bobApi.deleteArticle(card.id); }, 403},
        {"no title",
         [&] { return [](api::BizApi& b) -> QCoro::Task<Json> {
                      // This coroutine turns a card-returning task into the Task<Json> that
                      // Refusal stores. The client comes in as a parameter because a capture would
                      // die with the temporary lambda while the coroutine is still suspended.
                      auto job = b.createArticle(" ", {ArticleBlock::paragraph("x")});
                      co_await job;
                      co_return Json();
                  }(aliceApi); },
         400},
        {"a picture from a file path",
         [&] { return [](api::BizApi& b) -> QCoro::Task<Json> {
                      auto job = b.createArticle("T", {ArticleBlock::picture("file:///etc/passwd")});
                      co_await job;
                      co_return Json();
                  }(aliceApi); },
         400},
        {"unknown article", [&] { return aliceApi.deleteArticle("none"); }, 404},
    };
    for (const Refusal& r : refusals) EXPECT_EQ(test::bizStatus(r.call()), r.status) << r.what;

    // Zero stands for a call that went through without a refusal.
    EXPECT_EQ(test::bizStatus(aliceApi.deleteArticle(card.id)), 0);
    EXPECT_EQ(test::bizStatus(bobApi.getArticle(card.id)), 404);
}

}  // namespace

#pragma once
// Articles under "/biz":
//   POST   /biz/articles        {"title", "blocks"}  -> {"id", "title", "summary", "cover"}
//   GET    /biz/articles/{id}                        -> {"author", "title", "blocks", "createdAt"}
//   DELETE /biz/articles/{id}   (the author only)
namespace fenk::backend {

class LocalServer;

namespace article_limits {
constexpr int kMaxTitle = 200;
constexpr int kMaxBlocks = 300;
constexpr int kMaxParagraph = 20000;
constexpr int kMaxAddress = 2048;
}  // namespace article_limits

void installArticleRoutes(LocalServer& server);

}  // namespace fenk::backend

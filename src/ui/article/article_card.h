#pragma once
// The card of an article message in a bubble: cover, title, summary and an
// "Article" footer; a click anywhere opens the article (row action
// "article" with its id).
#include "ui/chat/rows/content_block.h"

#include <memory>

namespace fenk::ui::article {

constexpr int kArticleCardWidth = 250, kArticleCoverHeight = 130;

std::unique_ptr<chat::rows::ContentBlock> makeArticleCard(const chat::rows::BlockEnv& env);

}  // namespace fenk::ui::article

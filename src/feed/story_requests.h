#pragma once
// The back end's story and square operations, built on the REST client's
// request core (paths below "/biz"). Replies are read with the story
// records' readers; a status outside 200..299 throws api::BizException.
#include "api/biz_api.h"
#include "feed/story_records.h"

namespace fenk::stories::requests {

// GET "/stories": own stories and friends' groups.
QCoro::Task<StoryFeed> stories(api::BizApi& biz);
// GET "/stories/<id>" ({} for a missing reply; another type fails).
QCoro::Task<Story> story(api::BizApi& biz, QString id);
// POST "/stories" {media, filter, overlays, visibility, music}.
QCoro::Task<Story> postStory(api::BizApi& biz, Json body);
QCoro::Task<Json> deleteStory(api::BizApi& biz, QString id);
// POST "/stories/<id>/view": {"reaction"} only when one is given, else {}.
QCoro::Task<Json> viewStory(api::BizApi& biz, QString id, QString reaction = {});
QCoro::Task<QList<StoryViewer>> storyViewers(api::BizApi& biz, QString id);
QCoro::Task<QList<StoryComment>> storyComments(api::BizApi& biz, QString id);
QCoro::Task<StoryComment> addStoryComment(api::BizApi& biz, QString id, QString text);
QCoro::Task<Json> deleteStoryComment(api::BizApi& biz, QString id, QString commentID);
// GET "/stories/square?sort=fresh&limit=<n>" then "&following=1".
QCoro::Task<QList<SquareItem>> squareStoriesBy(api::BizApi& biz, int limit, bool following = false);
QCoro::Task<QList<Story>> squareUser(api::BizApi& biz, QString user);
QCoro::Task<SquareMe> squareMe(api::BizApi& biz);
// GET "/square/blocks": the users the caller hid on the square, in the reply's order.
QCoro::Task<QList<SquareBlock>> squareBlocks(api::BizApi& biz);
QCoro::Task<Json> squareBlock(api::BizApi& biz, QString user);
QCoro::Task<Json> squareUnblock(api::BizApi& biz, QString user);

}  // namespace fenk::stories::requests

#pragma once
// Stories and the square on the fenk-backend program (rules: story_book.h):
//   GET    /biz/stories                         {"mine": [...], "friends": [{user, stories, unseen, latest}]}
//   POST   /biz/stories                         {media, filter, overlays, visibility, music} -> the story
//   GET    /biz/stories/{id}                    the story (404 when the caller may not see it)
//   DELETE /biz/stories/{id}                    owner only
//   POST   /biz/stories/{id}/view               {"reaction"?}: one record per viewer
//   GET    /biz/stories/{id}/viewers            owner only: {"viewers": [{user, at, reaction}]}
//   GET    /biz/stories/{id}/comments           {"comments": [{id, user, text, at, name, face}]}
//   POST   /biz/stories/{id}/comments           {"text"} (1..200 characters)
//   DELETE /biz/stories/{id}/comments/{cid}     its author or the story's owner
//   GET    /biz/stories/square?limit=&following=1   {"items": [{user, name, face, latest, unseen}], "next"}
//   GET    /biz/stories/square/user/{id}        {"user", "name", "face", "stories"}
//   GET    /biz/square/me, PUT /biz/square/me {"enabled"}
//   GET    /biz/square/blocks, POST /biz/square/blocks {"user"}, DELETE /biz/square/blocks/{id}
//   GET    /media/story/{file}                  the demo stories' pictures
#include "util/json.h"

#include <QSet>
#include <QString>
#include <string>

namespace fenk::backend {
class LocalServer;
namespace story_routes {
void install(LocalServer& server);
// Stories kept as documents moved into their table once the data is loaded (LocalServer::loadData).
void prepare(LocalServer& server);
// The uploaded files the stories name (the upload sweep keeps them).
void collectFileIds(LocalServer& server, QSet<QString>& into);
// POST /biz/reports of a story or a story comment passes these checks
// first (story_book.h: StoryBook::checkReport); status 200 means kept.
struct ReportCheck {
    int status = 200;
    Json body = Json::object();
};
ReportCheck checkReport(LocalServer& server, const QString& me, const std::string& type, const std::string& target,
                        Json& kept);
}  // namespace story_routes
}  // namespace fenk::backend

#pragma once
// The feed's media and analytics on the fenk-backend program:
//   GET  /media/demo/{file}          demo tracks and videos (ranges, types)
//   GET  /biz/music                  {"tracks": [{id, title, artist, category, url, dur}]}
//   POST /biz/moments/feed/events    {"events": [...]}: at most 50 (413), each
//        well formed and of a known type (else 400, nothing kept); events
//        about notes the caller may not see are skipped; the rest are kept
//        per user (the newest kMaxKept) for the personalised feed.
// The demo media are made at build time (tools/make-demo-media.sh) into
// "data/demo-media" beside the program, or the folder FENK_DEMO_MEDIA names.
#include <QString>

namespace fenk::backend {

class LocalServer;

namespace feed_media_routes {

constexpr int kMaxEvents = 50;
constexpr int kMaxKept = 1000;

// The demo media folder the program serves from.
QString mediaFolder();
void install(LocalServer& server, const QString& folder = mediaFolder());

}  // namespace feed_media_routes
}  // namespace fenk::backend

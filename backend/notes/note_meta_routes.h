#pragma once
// A note's title and tags (PATCH "/biz/notes/{id}/meta", told to the live
// streams as a meta event); installs the notebook's, sharing's and
// comments' routes with it.
#include "util/json.h"

#include <QStringList>

namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_meta_routes {

void install(LocalServer& server);
// Trimmed, without leading "#"/"＃", at most 20 code points, no empty ones,
// no repeats ignoring case; at most 10 (strings only).
QStringList cleanTags(const Json& list);

}  // namespace fenk::backend::note_meta_routes

#pragma once
// Saved versions of notes (data kind "noteVersions", newest first, kept 90
// days): a version of the document as it stood is saved before the first
// edit after a quiet spell, naming who edited since the one before. Restoring
// a version (POST "/biz/notes/{id}/versions/{v}/restore") and appending to a
// note (POST "/biz/notes/{id}/append") go through the live hub as edits, so
// open editors receive them as operations and never diverge.
#include "notes/delta/delta.h"

#include <QString>

#include <functional>

namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_versions {

// Minimum spacing of saved versions.
constexpr qint64 kSpacingMs = 5 * 60 * 1000;
constexpr qint64 kKeepMs = 90LL * 24 * 3600 * 1000;
constexpr int kMaxVersions = 100;

// Called by the hub as an edit of user is accepted; before gives the document
// as it stood, asked for only when a version is saved.
void beforeEdit(LocalServer& server, const QString& noteID, const QString& user,
                const std::function<notes::Delta()>& before);
// Saves doc as a version now, whatever the spacing.
void save(LocalServer& server, const QString& noteID, const notes::Delta& doc);

void install(LocalServer& server);

}  // namespace fenk::backend::note_versions

#pragma once
// How the fenk-backend program fills and follows its store (backend/store):
// on a first start from an old program's state file when there is one (read
// once, then renamed "*.imported"), else from the seed; on later starts from
// the store alone. What it keeps outside the route documents (accounts,
// device sessions, the public configuration, conversations' read state) is
// written at each commit that may have changed it.
#include "backend/program/program_state.h"

#include <QString>

namespace fenk::backend {

class LocalServer;

namespace program_store {

// The store's folder for a --state path: "x.json" -> "x" beside it; any
// other path is the folder itself.
QString folderFor(const QString& statePath);

enum class Source { Store, Imported, Seed, Nothing };
struct Started {
    Source source = Source::Nothing;
    QString from{};                 // the file read on a first start
    QList<DemoAccount> demo{};      // the seed's accounts (first start from the seed)
};

// Opens the store in folder and loads the server from it, filling it first
// when it is new: from oldStateFile when that exists, else from the seed
// (seedFile, may be empty). Throws std::runtime_error naming what is wrong.
Started start(LocalServer& server, const QString& folder, const QString& oldStateFile,
              const QString& seedFile);

// Writes accounts, sessions, configuration and conversations' read state at
// each commit that may have changed them; the server's constructor calls it.
void follow(LocalServer& server);

}  // namespace program_store
}  // namespace fenk::backend

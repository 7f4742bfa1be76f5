/*
 * Runs the real back end inside the test process and points the app's client at it, so tests cover
 * the whole path from client to store. NotesWorld seeds the accounts, starts the server, publishes
 * its address and keeps a token for each user, from which bizOf builds clients. Tests can also
 * reach past the client into the server to prepare or check notes. StreamProbe listens to one live
 * stream and records what arrives, for tests to wait on.
 */
#pragma once
// The local back end in process with three signed-in users and the app's
// back-end client pointed at it; notes are made through the back end's book.
#include "api/biz_api.h"
#include "api/origin.h"
#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_live_hub.h"
#include "backend/program/program_state.h"
#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "notes/live/biz_live_transport.h"
#include "notes/live/sse_parser.h"
#include "support/await.h"
#include "util/json_safe.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace fenk::test {

class NotesWorld {
public:
    // folder: a store on disk there (in memory without one).
    explicit NotesWorld(const QString& folder = {}) {
        // The store is opened first, so the seeding and loading below work on the folder's data.
        if (!folder.isEmpty()) server.store.open(folder);
        const Json seed = {{"users",
                            {{{"userID", "u_alice"}, {"username", "alice"}, {"password", "alice-pw"}},
                             {{"userID", "u_bob"}, {"username", "bob"}, {"password", "bob-pw"}},
                             {{"userID", "u_carol"}, {"username", "carol"}, {"password", "carol-pw"}}}}};
        backend::applySeed(seed, server.accounts, server.pub, server.data);
        server.loadData();
        // Not a fatal assertion, because GoogleTest does not allow those in a constructor.
        EXPECT_TRUE(server.listen());
        // Done only after listen(), when the server's address is settled. The origin is shared by
        // the process, so only one world can be in use at a time.
        api::Origin::set(server.http.origin());
        for (const char* user : {"u_alice", "u_bob", "u_carol"})
            tokens.insert(user, server.accounts.issueTokens(user, QStringLiteral("dev-") + user)->imToken);
    }
    ~NotesWorld() { api::Origin::reset(); }

    // A note of alice holding text; bob may edit it, carol may view it.
    QString makeNote(const QString& text = QStringLiteral("hello\n")) {
        const Json note = backend::note_book::create(server, "u_alice", "n", notes::Delta().insert(text));
        const std::string id = note["id"].get<std::string>();
        server.store.edit("notes", id)["access"]["users"] =
            Json::array({{{"id", "u_bob"}, {"role", "edit"}}, {{"id", "u_carol"}, {"role", "view"}}});
        return QString::fromStdString(id);
    }
    // The token is copied into the client's callback, so the client does not depend on the token
    // map. A user who is not in the map gets an empty token.
    std::unique_ptr<api::BizApi> bizOf(const QString& user) {
        const QString token = tokens.value(user);
        return std::make_unique<api::BizApi>([token] { return token; }, [] { return QString(); });
    }
    notes::Delta serverDoc(const QString& noteID) { return backend::note_book::document(server, noteID); }
    // Gives -1 for a note that does not exist, which cannot be mistaken for a real version.
    qint64 serverVersion(const QString& noteID) {
        const Json* note = backend::note_book::find(server, noteID);
        return note ? jsafe::integer(*note, "version") : -1;
    }
    backend::NoteLiveHub& hub() { return *backend::NoteLiveHub::of(server); }

    backend::LocalServer server;
    QMap<QString, QString> tokens;
};

// Collects the events of one stream opened through the app's transport.
struct StreamProbe {
    std::unique_ptr<notes::LiveSubscription> sub;
    std::vector<notes::LiveEvent> events;
    std::exception_ptr error;
    bool ended = false;

    // The callbacks hold a pointer to this probe, so it must stay where it is while the stream is
    // open. Opening again replaces the subscription but keeps the events already collected.
    void open(notes::LiveTransport& transport, const QString& noteID, const QString& cid,
              std::optional<qint64> since = std::nullopt) {
        notes::LiveStreamHandlers h;
        h.onEvent = [this](const QString& text) {
            // Text that does not parse as a live event is skipped without a trace in the list.
            if (auto e = notes::parseLiveEvent(text)) events.push_back(*e);
        };
        h.onError = [this](std::exception_ptr e) { error = e; };
        h.onEnd = [this] { ended = true; };
        sub = transport.connect(noteID, cid, since, std::move(h));
    }
    template <typename T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& e : events)
            if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
        return out;
    }
    template <typename T>
    bool waitFor(size_t count = 1) {
        // An error or the end of the stream cuts the wait short, so the count is checked again
        // afterwards. Enough events still give true even if the stream has ended since.
        return waitUntil([&] { return all<T>().size() >= count || error || ended; }) && all<T>().size() >= count;
    }
};

}  // namespace fenk::test

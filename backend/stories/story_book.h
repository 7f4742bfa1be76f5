#pragma once
// Stories and the square on the fenk-backend program. Every rule a real
// server applies lives here: who may see a story (owner; friends under its
// audience; anyone for a square story), expiry after 24 h, blocks both ways
// (the IM blacklist and square blocks), the caller's own uploads as media,
// and the limits of overlays, audiences and comments. Anything the caller may
// not see answers 404, so a hidden story cannot be told from a missing one.
//
// The stories themselves are rows of a table (StoryTable), read by the
// routes as they answer; stories handed over in data "stories" (a store of an
// earlier version, a state file) move into it on first use.
// Data kinds (one stored row per key):
//   "storyViews"     by story id   {<viewer>: {at, reaction}}   first view's time kept
//   "storyComments"  by story id   [{id, user, text, at}]
//   "squareBlocks"   by user       [{user, at}]   users the owner hid on the square
//   "squareState"    by user       {enabled, bannedUntil}
//   "storiesMeta"    "seq", "seeded"
#include "backend/http_types.h"
#include "backend/stories/story_table.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fenk::backend {

class StoryBook {
public:
    static constexpr qint64 kLifeMs = 24LL * 3600 * 1000;
    static constexpr int kMaxOverlays = 20;
    static constexpr int kMaxAudience = 500;
    static constexpr int kMaxCommentChars = 200;
    static constexpr int kMaxComments = 2000;
    static constexpr int kMaxText = 500;
    static constexpr qint64 kMaxVideoBytes = 100LL * 1024 * 1024;
    // Stories one user posts in a day (a story lives a day: also how many
    // of theirs are up at once).
    static constexpr int kMaxPerDay = 50;
    // Expired stories are deleted this often (their uploads then go with the
    // upload sweep, nothing naming them any more).
    static constexpr qint64 kExpireEveryMs = 60LL * 1000;
    // Stories deleted one by one per sweep; more are dropped in one pass.
    static constexpr int kEraseOneByOne = 200;

    struct Env {
        std::function<bool(const QString&, const QString&)> friends{};
        // Whether the first user follows the second on the square (none: nobody).
        std::function<bool(const QString& me, const QString& user)> follows{};
        std::function<QStringList(const QString&)> friendIDs{};
        std::function<bool(const QString&, const QString&)> blacklisted{};  // either way
        // Whether url is a file on this server that user uploaded.
        std::function<bool(const QString& url, const QString& user)> ownUpload{};
        // The stored size of an uploaded file in bytes; -1 when unknown (none: not checked).
        std::function<qint64(const QString& url)> uploadBytes{};
        std::function<qint64()> now{};
        std::function<QString(const QString&)> nameOf{};
        // The stored row, marked changed (server.store.edit).
        std::function<Json&(const char* kind, const std::string& key)> edit{};
        std::function<void(const char* kind, const std::string& key)> erase{};
        // This server's origin now, put in front of the stored media paths.
        std::function<QString()> origin{};
        // The stories' table, on the store's connection (null: the book's
        // own, in memory).
        StoryTable* table = nullptr;
    };

    struct Outcome {
        Json body = Json::object();
        int status = 200;
    };

    StoryBook(Json& data, Env env);

    // Demo stories from the seed (data "storiesSeed"), posted once.
    void seedOnce();

    Outcome feed(const QString& me);
    Outcome story(const QString& me, const QString& id);
    Outcome publish(const QString& me, const Json& body);
    Outcome remove(const QString& me, const QString& id);
    Outcome view(const QString& me, const QString& id, const Json& body);
    Outcome viewers(const QString& me, const QString& id);
    Outcome comments(const QString& me, const QString& id);
    Outcome addComment(const QString& me, const QString& id, const Json& body);
    Outcome removeComment(const QString& me, const QString& id, const QString& commentID);
    Outcome squareFeed(const QString& me, int limit, bool following);
    Outcome squareUser(const QString& me, const QString& user);
    Outcome squareMe(const QString& me);
    Outcome setSquare(const QString& me, const Json& body);
    Outcome squareBlocks(const QString& me);
    Outcome squareBlock(const QString& me, const Json& body);
    Outcome squareUnblock(const QString& me, const QString& user);

    // A report of a story ("story", target its id) or of a story comment
    // ("story_comment", target "<story>/<comment>") checked before it is
    // kept: the reporter must see the story, the comment must exist, and
    // nobody reports their own. On success `kept` gets the comment's real
    // author and text in place of what the caller claimed.
    Outcome checkReport(const QString& me, const std::string& type, const std::string& target, Json& kept) const;

    // Whether viewer may see the stored story now (public for the tests).
    bool admits(const Json& story, const QString& viewer) const;
    // Deletes the stories expired by now with their views and comments; how many.
    int expire(qint64 now);
    // Moves stories kept as documents into the table (at load, before listening).
    void adopt(Json& stories) const { table().adopt(stories); }
    std::int64_t storyCount() const { return table().count(); }
    // The story as stored; none when there is none.
    std::optional<Json> stored(const QString& id) const { return storyOf(id); }
    // The uploaded files the stories name (the upload sweep keeps them).
    void collectFileIds(QSet<QString>& into) const { table().collectFileIds(into); }
    // Rows of stories read from the table (tests).
    std::size_t rowsRead() const { return table().rowsRead(); }

private:
    std::optional<Json> storyOf(const QString& id) const;
    bool squareOn(const QString& user) const;
    bool squareBlocked(const QString& a, const QString& b) const;
    // The story as the viewer receives it (audience lists only for the owner).
    Json shown(const Json& story, const QString& viewer) const;
    QString refusalOf(const QString& me, const Json& body) const;
    QString nextID();

    // The table, with any stories put in the data as documents moved in.
    StoryTable& table() const;
    // The stories of this owner that viewer may see, oldest first.
    std::vector<Json> admittedOf(const QString& owner, const QString& viewer, bool squareOnly) const;
    std::vector<Json> admittedAmong(std::vector<Json> stories, const QString& viewer, bool squareOnly) const;

    Json& data_;
    Env env_;
    std::shared_ptr<StoryTable> own_;
};

}  // namespace fenk::backend

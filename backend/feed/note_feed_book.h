#pragma once
// The notes feed as the server keeps it. A note is a moment post made with
// "note": true (or a title); it may carry a title, topics, music and a place
// in one of its author's collections. Who sees a note is the moments rule
// (MomentsBook::canSee): square notes everyone, friends-only notes friends.
//
// Data kinds: "noteSaves" (by user: [{id, at}] oldest first), "noteSavers"
// (by post: [user]), "noteFollows" (by user: [user]), "noteColls" (by
// collection id: {id, owner, name, items, at}) and "noteFeed" (the id counter
// and the seeded mark).
//
// Paging: every list runs newest first and its cursor names the last row
// shown (time and id), so rows added meanwhile never shift a later page.
// The discover and videos feeds take "cursor" and "limit" (1..20); the
// friends, topic and saves lists take "before".
#include "backend/http_types.h"
#include "backend/moments/moments_book.h"

#include <QString>

#include <functional>
#include <optional>

namespace fenk::backend {

class NoteFeedBook {
public:
    static constexpr int kMaxTitleUnits = 100;
    static constexpr int kMaxTopics = 10;
    static constexpr int kMaxTopicUnits = 20;
    static constexpr int kMaxCollNameUnits = 30;
    static constexpr int kMaxCollItems = 200;
    static constexpr int kMaxQueryUnits = 30;
    static constexpr int kMaxFollows = 2000;  // authors one user may follow
    static constexpr int kFeedLimit = 20;
    static constexpr int kListPage = 20;
    // Hot topics and the topics a search names are counted over the newest
    // posts this many: recent use is what makes a topic hot, and a count
    // over every post read a million of them per request.
    static constexpr int kTopicWindow = 5000;

    struct Env {
        std::function<bool(const QString& user)> userExists;
        std::function<QStringList(const QString& user)> friendIDs;
        // either side blocked the other (moments blacklist or square blocks)
        std::function<bool(const QString& a, const QString& b)> blocked;
        std::function<std::pair<QString, QString>(const QString& user)> profile;  // nickname, face
        // Users not removed whose id is query or whose nickname holds it (any letter case).
        std::function<QStringList(const QString& query)> usersNamed;
        std::function<QString()> origin;  // this server's address, for its own media
        std::function<qint64()> now;      // ms
        std::function<void(const char* kind, const std::string& key)> touch;
    };
    using Outcome = MomentsBook::Outcome;

    NoteFeedBook(Json& data, MomentsBook& moments, Env env);

    Outcome videos(const QString& me, const QString& cursor, const QString& limit);
    Outcome discover(const QString& me, const QString& cursor, const QString& limit);
    Outcome friends(const QString& me, const QString& before);
    Outcome topic(const QString& me, const QString& topic, const QString& before);
    Outcome saves(const QString& me, const QString& before);
    Outcome save(const QString& me, const QString& id, bool on);
    Outcome search(const QString& me, const QString& type, const QString& query, const QString& cursor);
    Outcome hotTopics(const QString& me);
    Outcome followState(const QString& me, const QString& user);
    Outcome follow(const QString& me, const QString& user, bool on);
    Outcome following(const QString& me);
    Outcome collections(const QString& me, const QString& owner);
    Outcome collection(const QString& me, const QString& id);
    Outcome putCollection(const QString& me, const QString& id, const Json& body);
    Outcome deleteCollection(const QString& me, const QString& id);
    Outcome removeFromCollection(const QString& me, const QString& id, const QString& postID);

    // The hooks MomentsBook calls on new posts and on every view.
    std::optional<QString> check(const QString& me, const Json& body) const;
    void accept(const QString& me, const Json& body, Json& stored);
    void decorate(const QString& viewer, const Json& post, Json& view) const;

private:
    Json& rows(const char* kind);
    const Json& row(const char* kind, const QString& key) const;
    void touch(const char* kind, const QString& key);
    void seedOnce();
    QString nextID(const char* prefix);
    bool isNote(const Json& post) const;
    Outcome feedPage(const QString& me, const QString& cursor, const QString& limit, bool videosOnly);
    Json collSummary(const Json& coll) const;
    QStringList liveItems(const Json& coll);

    Json& data_;
    MomentsBook& moments_;
    Env env_;
};

}  // namespace fenk::backend

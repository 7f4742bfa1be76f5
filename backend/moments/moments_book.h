#pragma once
// The friends' timeline as the server keeps it: posts, likes, comments, the
// interaction inbox, each user's moments settings and friend tags. Each lives
// in a data kind of its own, one stored row per post or per user, so a like
// writes one post and not the whole timeline: the posts in a table of their
// own (MomentPostTable, read by the page), "momentInbox", "momentSettings",
// "momentTags" (by user), and "moments" (the id counter and the seeded mark).
// Every change tells the store which row it touched. Posts kept as documents
// ("momentPosts", or under the single "moments" kind of earlier versions)
// are moved into the table at load. Routes reach all this only through this
// class.
//
// Who sees a post (checked on every read, and before a like or comment):
//  - the author always; nobody when either side blacklisted the other;
//  - "square": everyone; "private": the author only;
//  - friends: "public" all, "include" only the listed users and members of
//    the listed tags, "exclude" all but those; never someone in the author's
//    hideFrom; only posts within the author's range ("6m", "1m", "3d");
//  - strangers: square posts, and with the author's strangerTen the author's
//    latest ten public posts.
// Feed pages run newest first by (createdAt, id); the cursor is opaque.
#include "backend/http_types.h"
#include "backend/moments/moment_post_table.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fenk::backend {

class MomentsBook {
public:
    static constexpr int kMaxTextUnits = 2000;
    static constexpr int kMaxPictures = 9;
    static constexpr int kMaxCommentUnits = 300;
    static constexpr int kMaxTags = 50;
    static constexpr int kMaxTagNameUnits = 12;
    static constexpr int kMaxListedUsers = 1000;
    static constexpr int kMaxMentions = 50;
    static constexpr int kMaxPage = 50;
    static constexpr int kStrangerPosts = 10;

    struct Env {
        std::function<bool(const QString& a, const QString& b)> friends;
        std::function<QStringList(const QString& user)> friendIDs;
        // owner blacklisted other
        std::function<bool(const QString& owner, const QString& other)> blocks;
        std::function<bool(const QString& user)> userExists;
        // A media URL served by this server's own file store.
        std::function<bool(const QString& url)> ownMedia;
        std::function<qint64()> now;  // ms since the epoch
        // Public name and face of a user, sent with square posts.
        std::function<std::pair<QString, QString>(const QString& user)> profile;
        // A row of a data kind changed (the store writes it); may be empty.
        std::function<void(const char* kind, const std::string& key)> touch;
        // This server's address today: its own media are stored by path and
        // answered on it (empty: answered as stored).
        std::function<QString()> origin;
    };
    static constexpr const char* kPostsKind = "momentPosts";
    static constexpr const char* kInboxKind = "momentInbox";
    static constexpr const char* kSettingsKind = "momentSettings";
    static constexpr const char* kTagsKind = "momentTags";

    struct Outcome {
        int status = 200;
        Json body = Json::object();
        // Users to tell with a "tavro.moments" notice, and the kind to tell.
        QList<std::pair<QString, QString>> notices{};
    };

    MomentsBook(Json& data, Store& store, Env env);

    Outcome feed(const QString& me, const QString& before, int limit);
    Outcome userPosts(const QString& me, const QString& user, const QString& before, int limit);
    Outcome post(const QString& me, const QString& id);
    Outcome create(const QString& me, const Json& body);
    Outcome remove(const QString& me, const QString& id);
    Outcome like(const QString& me, const QString& id, const Json& body);
    Outcome comment(const QString& me, const QString& id, const Json& body);
    Outcome removeComment(const QString& me, const QString& id, const QString& commentID);
    Outcome inbox(const QString& me, const QString& cursor, int limit);
    Outcome readInbox(const QString& me);
    Outcome badge(const QString& me);
    Outcome settings(const QString& me);
    Outcome saveSettings(const QString& me, const Json& body);
    Outcome tags(const QString& me);
    Outcome saveTags(const QString& me, const Json& body);

    // Seeds a post as if author had made it at ms (demo data); its id.
    QString seedPost(const QString& author, const Json& body, qint64 at);
    bool canSee(const QString& viewer, const Json& post) const;
    qsizetype postCount() const;

    // What the notes feed adds to posts: it checks a new post's note fields
    // (a refusal text refuses the post), keeps them on the stored post, and
    // adds its own fields to every view of a post.
    struct NoteHooks {
        std::function<std::optional<QString>(const QString& me, const Json& body)> check;
        std::function<void(const QString& me, const Json& body, Json& stored)> accept;
        std::function<void(const QString& viewer, const Json& post, Json& view)> decorate;
    };
    void setNoteHooks(NoteHooks hooks) { noteHooks_ = std::move(hooks); }
    // A page of posts newest first by (at, id) that wanted takes and the
    // viewer may see; before is a cursor of an earlier page or empty.
    Outcome pageWhere(const QString& me, const QString& before, int limit,
                      const std::function<bool(const Json&)>& wanted) {
        root();
        return page(me, before, limit, wanted);
    }
    // The stored post, or null; good until the turn's commit, which writes
    // what the caller changed in it.
    Json* stored(const QString& id) {
        root();
        return find(id);
    }
    // The caller changed the post stored() gave: written at the turn's commit.
    void postChanged(const QString& id) { posts_.changed(id.toStdString()); }
    Json view(const QString& viewer, const Json& post) const { return viewFor(viewer, post); }
    // Visits every stored post newest first until visit answers false; each
    // is good for its call only.
    void eachNewestFirst(const std::function<bool(const Json&)>& visit);
    // Moves posts kept as documents into the posts' table (at load, before
    // listening): once, in the turn's transaction.
    void prepare();
    // The uploaded files the posts name (the upload sweep keeps them).
    void collectFileIds(QSet<QString>& into) { posts_.collectFileIds(into); }
    // The posts' table (tests read its counters).
    const MomentPostTable& table() const { return posts_; }

private:
    // The data's "moments" and the kinds beside it, made (earlier data moved
    // over, then seeded from "momentsSeed") on first use.
    Json& root();
    void moveEarlierData(Json& r);
    void seed(const Json& seed);
    Json& rowsOf(const char* name);
    void touch(const char* kind, const std::string& key);
    const Json& settingsOf(const QString& user) const;
    QSet<QString> tagMembers(const QString& owner, const Json& tagIDs) const;
    // The oldest time of the author's posts their friends see (their range setting); none: all.
    std::optional<qint64> rangeStart(const QString& author) const;
    bool withinRange(const QString& author, qint64 at) const;
    bool inStrangerTen(const Json& post) const;
    Json viewFor(const QString& viewer, const Json& post) const;
    // A media address to keep: this server's own file by its path.
    std::string storedMedia(const Json& url) const;
    // A kept media address as answered: on today's origin when it is ours.
    std::string shownMedia(const std::string& stored) const;
    Json* find(const QString& id, qsizetype* index = nullptr);
    Outcome create(const QString& me, const QString& text, const Json& media, const Json& visibility,
                   const QStringList& mentions, qint64 at);
    QString nextID(const char* prefix);
    std::optional<QString> refuseMedia(const Json& media) const;
    std::optional<QString> refuseVisibility(const QString& me, const Json& visibility) const;
    void note(Outcome& o, const QString& to, const QString& actor, const QString& postID, const QString& kind,
              const QString& text, const QString& commentID);
    // A page from the posts of these authors (every post when null); of
    // one author's posts of some modes only when modes is given.
    Outcome page(const QString& me, const QString& before, int limit,
                 const std::function<bool(const Json&)>& wanted, const QStringList* authors = nullptr,
                 const std::vector<MomentPostTable::ModeRange>* modes = nullptr);
    // The visibility modes of author's posts that viewer may see any of, and
    // how far down each goes (a stranger's ten, a friend's time range); none
    // when the viewer may see every post (their own).
    std::optional<std::vector<MomentPostTable::ModeRange>> modesShown(const QString& viewer, const QString& author) const;
    // Visits posts newest first from before (a cursor's (at, id); none: the
    // newest) among the authors' posts (every post when null) until visit
    // answers false.
    void walk(const std::optional<MomentPostTable::Key>& before, const QStringList* authors,
              const std::function<bool(const Json&)>& visit) const;

    Json& data_;
    Store& store_;
    Env env_;
    NoteHooks noteHooks_{};
    mutable MomentPostTable posts_;
};

}  // namespace fenk::backend

/*
 * Adds what happens around a channel's posts: view counts, reactions, comments, comment bans and
 * scheduled posts. install() creates one PostRoutes object that all the route handlers share, and
 * wraps each handler so that it runs only after the channel was found and the caller may see it.
 * Handlers then check the role, the input and the post before they ask the store for a row to
 * change. Reactions and comments are kept per post under the key from postKey, view marks and bans
 * per channel. Scheduled posts wait in a ChannelScheduleBook, which a timer empties as they fall
 * due.
 */
#include "backend/channels/channel_post_routes.h"

#include "backend/channels/channel_book.h"
#include "backend/channels/channel_schedule_book.h"
#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"
#include "backend/messaging/scheduled_routes.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace fenk::backend::channel_post_routes {

namespace {

namespace js = jsafe;

// The refusal text in stats() names this number too, so change both together.
constexpr int kMaxStatSeqs = 100;
constexpr int kCommentPage = 50;
constexpr int kLatestComments = 3;
// Counted in code points by addComment, not in UTF-16 units.
constexpr qsizetype kMaxCommentChars = 1000;
// Limits the walk in chainOf, which therefore ends even if stored replyTo values formed a loop.
constexpr int kMaxChain = 64;

// The order here is the order of the counters in replies. Texts are compared exactly, so the heart
// has to come with its U+FE0F. If an entry is removed, reactions already stored with it are no
// longer counted.
const char* const kEmoji[] = {"\U0001F44D", "\u2764\uFE0F", "\U0001F602", "\U0001F62E", "\U0001F622",
                              "\U0001F525", "\U0001F389", "\U0001F44F", "\U0001F44E", "\U0001F64F"};

bool knownEmoji(const std::string& e) {
    return std::any_of(std::begin(kEmoji), std::end(kEmoji), [&](const char* k) { return e == k; });
}

// Group "g1" and seq 42 give "g1/42". Reactions and comments of a post both use this key, so its
// form cannot change without moving the stored rows.
std::string postKey(const QString& groupID, qint64 seq) {
    return groupID.toStdString() + "/" + std::to_string(seq);
}

// {"reactions": {emoji: n} in the set's order, "mine"} of a user -> emoji map.
Json reactionsOf(const Json& byUser, const QString& me) {
    Json counts = Json::object();
    // Going through the set rather than the map gives a fixed order, and emoji nobody chose are
    // left out. With two users on the first emoji and one on the third, the result has two
    // entries, 2 and 1.
    for (const char* e : kEmoji) {
        int n = 0;
        if (byUser.is_object())
            for (const auto& [user, emoji] : byUser.items())
                if (emoji.is_string() && emoji == e) ++n;
        if (n > 0) counts[e] = n;
    }
    return {{"reactions", counts}, {"mine", js::text(byUser, me.toStdString())}};
}

// Holds the handlers and what they share. The handlers return a refusal at the first failed check
// and leave the lookup of the channel to the wrapper in install().
class PostRoutes {
public:
    explicit PostRoutes(LocalServer& server) : s(server), book(server) {}

    LocalServer& s;
    ChannelBook book;
    // Filled in by install() after construction, because the book's role callback needs this
    // object first. addScheduled relies on it being set.
    std::shared_ptr<ChannelScheduleBook> schedule;

    // Prefers the saved profile's nickname, then the account's, then the user id, so a comment by
    // a removed account still has a name.
    QString nameOf(const QString& user) const {
        const auto* account = s.accounts.byUserID(user);
        const Json& saved = js::object(js::object(s.data, "profiles"), user.toStdString());
        return QString::fromStdString(
            js::text(saved, "nickname", account ? account->nickname.toStdString() : user.toStdString()));
    }
    QString faceOf(const QString& user) const {
        return QString::fromStdString(js::text(js::object(js::object(s.data, "profiles"), user.toStdString()), "faceURL"));
    }
    static QString groupOf(const Json& g) { return QString::fromStdString(js::text(g, "groupID")); }

    // Whether seq names a post: after the conversion, at most the newest message.
    bool isPost(const Json& g, qint64 seq) {
        const QString id = groupOf(g);
        // With a convertedSeq of 40 and a newest message of 45, the seqs 41 to 45 pass. The test
        // is on the range alone and does not read the message.
        return seq > js::integer(book.settings(id), "convertedSeq") &&
               seq <= s.relay.history().maxSeq(ImService::groupID(id));
    }

    // The row of a post holds "next" (the floor number the next comment gets), "count" (comments
    // not deleted) and "items" (floor number to comment). This read does not create a row for a
    // post without comments.
    const Json& comments(const QString& id, qint64 seq) const {
        return js::object(js::object(s.data, "channelComments"), postKey(id, seq));
    }

    // The quotes a comment carries: the comments it replies to, oldest first.
    Json chainOf(const Json& items, qint64 replyTo) const {
        std::vector<const Json*> floors;
        // Climbs from the direct parent upwards. In a chain longer than 64 the nearest 64 are kept
        // and the oldest are left out.
        while (replyTo > 0 && int(floors.size()) < kMaxChain) {
            const Json& c = js::object(items, std::to_string(replyTo));
            if (!c.is_object() || c.empty()) break;
            floors.push_back(&c);
            replyTo = js::integer(c, "replyTo");
        }
        Json out = Json::array();
        // The climb collected the nearest first, so it is turned round here: if floor 5 answers 3
        // and 3 answers 1, the comment on floor 5 carries 1 and then 3.
        for (auto it = floors.rbegin(); it != floors.rend(); ++it) {
            // A deleted comment keeps its place in the chain with an empty text, so the replies
            // around it still make sense.
            const bool deleted = js::flag(**it, "deleted");
            out.push_back({{"name", nameOf(QString::fromStdString(js::text(**it, "userID"))).toStdString()},
                           {"text", deleted ? "" : js::text(**it, "text")},
                           {"deleted", deleted}});
        }
        return out;
    }

    Json commentRecord(const QString& id, qint64 seq, const Json& items, const Json& c, const QString& me) const {
        const QString user = QString::fromStdString(js::text(c, "userID"));
        const qint64 floor = js::integer(c, "floor");
        // The reactions object is the base of the record, and the comment's own fields are added
        // to it.
        Json out = reactionsOf(js::object(c, "reactions"), me);
        // Post 12 and floor 3 give "12.3". commentAt and the replyTo check in addComment take this
        // form apart again.
        out["id"] = std::to_string(seq) + "." + std::to_string(floor);
        out["userID"] = user.toStdString();
        out["name"] = nameOf(user).toStdString();
        out["face"] = faceOf(user).toStdString();
        out["text"] = js::text(c, "text");
        out["seq"] = seq;
        out["floor"] = floor;
        out["at"] = QDateTime::fromMSecsSinceEpoch(js::integer(c, "atMs"), Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
        out["chain"] = chainOf(items, js::integer(c, "replyTo"));
        (void)id;
        return out;
    }

    // Newest first, floors below before (0: from the newest), live ones only.
    Json commentPage(const QString& id, qint64 seq, qint64 before, int limit, const QString& me) const {
        const Json& items = js::object(comments(id, seq), "items");
        Json out = Json::array();
        // Must come before get_ref, which throws when the value is not an object.
        if (items.empty()) return out;
        const auto& obj = items.get_ref<const Json::object_t&>();
        // Walking backwards gives the newest first because the object keeps its entries in the
        // order they were added, and floors are handed out in rising order.
        for (auto it = obj.rbegin(); it != obj.rend() && int(out.size()) < limit; ++it) {
            const Json& c = it->second;
            // Deleted comments do not use up the limit, so a page is filled with live ones as long
            // as there are enough.
            if (!c.is_object() || js::flag(c, "deleted")) continue;
            // The smallest floor of one page is the before of the next: before 10 continues with
            // floor 9.
            if (before > 0 && js::integer(c, "floor") >= before) continue;
            out.push_back(commentRecord(id, seq, items, c, me));
        }
        return out;
    }

    HttpReply stats(const Json& g, const HttpRequest& r, const QString& me) {
        if (ChannelBook::roleOf(g, me) == 0) return routeRefusal("only subscribers read the counters", 403);
        const QString id = groupOf(g);
        std::vector<qint64> seqs;
        // Empty parts are skipped, so "5,,7" asks for two posts and an empty value for none.
        for (const QString& part : r.queryValue(QStringLiteral("seqs")).split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 seq = part.trimmed().toLongLong(&ok);
            if (!ok) return routeRefusal("seqs are numbers");
            // Duplicates are dropped before the limit is tested, so it applies to distinct seqs.
            if (std::find(seqs.begin(), seqs.end(), seq) == seqs.end()) seqs.push_back(seq);
            if (int(seqs.size()) > kMaxStatSeqs) return routeRefusal("at most 100 seqs");
        }
        // All seqs are checked before any counting starts; one that is not a post refuses the
        // whole request.
        for (qint64 seq : seqs)
            if (!isPost(g, seq)) return routeRefusal("a seq is not a post of the channel");
        // Each subscriber has one mark, the highest seq they reported. The marks are sorted once
        // and then serve every seq asked for.
        std::vector<qint64> marks;
        for (const auto& [user, mark] : js::object(js::object(s.data, "channelViews"), id.toStdString()).items())
            if (mark.is_number_integer()) marks.push_back(mark.get<qint64>());
        std::sort(marks.begin(), marks.end());
        Json out = Json::object();
        for (qint64 seq : seqs) {
            // A post counts as seen by everyone whose mark is at or beyond it. With marks 3, 5, 5,
            // 9 and seq 5, lower_bound stops at index 1, which leaves 4 - 1 = 3 views.
            const auto views = marks.end() - std::lower_bound(marks.begin(), marks.end(), seq);
            Json stat = reactionsOf(js::object(js::object(s.data, "channelReactions"), postKey(id, seq)), me);
            stat["views"] = qint64(views);
            // While comments are off the count reads 0 and the list is empty, but the stored
            // comments are untouched and return when they are switched on. Reaction counts are
            // given either way.
            const bool open = js::flag(book.settings(id), "comments");
            stat["comments"] = open ? js::integer(comments(id, seq), "count") : 0;
            stat["latest"] = open ? commentPage(id, seq, 0, kLatestComments, me) : Json::array();
            out[std::to_string(seq)] = std::move(stat);
        }
        return HttpReply::json({{"stats", out}});
    }

    HttpReply views(const Json& g, const HttpRequest& r, const QString& me) {
        if (ChannelBook::roleOf(g, me) == 0) return routeRefusal("only subscribers report views", 403);
        const Json body = r.json();
        const Json& seqJ = js::member(body, "seq");
        if (!seqJ.is_number_integer() || seqJ.get<qint64>() <= 0) return routeRefusal("seq is a positive number");
        const QString id = groupOf(g);
        // Never beyond the newest message: a mark ahead of the posts would
        // count views of posts nobody has seen yet.
        const qint64 seq = std::min(seqJ.get<qint64>(), s.relay.history().maxSeq(ImService::groupID(id)));
        // Messages from before the conversion are not posts, so they leave no mark. An empty
        // history ends here too, with seq 0.
        if (seq <= js::integer(book.settings(id), "convertedSeq")) return HttpReply::json({{"seq", 0}});
        const qint64 old = js::integer(js::object(js::object(s.data, "channelViews"), id.toStdString()), me.toStdString());
        // A mark does not go back. A late or repeated report changes nothing and is answered with
        // the mark already held.
        if (seq <= old) return HttpReply::json({{"seq", old}});
        // A high-water mark: one lost to a power cut in the second before
        // the next sync costs a view, so its reply does not wait for the disk.
        s.store.lightCommit();
        Json& marks = s.store.edit("channelViews", id.toStdString());
        if (!marks.is_object()) marks = Json::object();
        marks[me.toStdString()] = seq;
        return HttpReply::json({{"seq", seq}});
    }

    // The emoji of a reaction body: one of the ten, or "" for none.
    static std::optional<std::string> emojiOf(const HttpRequest& r) {
        // The result has three meanings: nullopt for a bad body, which the callers refuse, an
        // empty text to take the reaction back, and one of the known emoji to set it.
        const Json body = r.json();
        const Json& e = js::member(body, "emoji");
        if (!e.is_string()) return std::nullopt;
        const std::string emoji = e.get<std::string>();
        if (!emoji.empty() && !knownEmoji(emoji)) return std::nullopt;
        return emoji;
    }

    // One reaction per user: a new one replaces the old, and an empty emoji removes the entry
    // instead of storing an empty text.
    static void setReaction(Json& byUser, const QString& me, const std::string& emoji) {
        if (!byUser.is_object()) byUser = Json::object();
        if (emoji.empty()) byUser.erase(me.toStdString());
        else byUser[me.toStdString()] = emoji;
    }

    HttpReply reactPost(const Json& g, const HttpRequest& r, const QString& me) {
        if (ChannelBook::roleOf(g, me) == 0) return routeRefusal("only subscribers react", 403);
        // Interactions off: no reactions to posts, as no comments.
        if (!js::flag(book.settings(groupOf(g)), "comments")) return routeRefusal("interactions are off", 403);
        const auto emoji = emojiOf(r);
        if (!emoji) return routeRefusal("emoji is one of the ten reactions or empty");
        // Text that is not a number becomes 0, which isPost refuses, so it needs no check of its
        // own.
        const qint64 seq = r.params.value(QStringLiteral("seq")).toLongLong();
        if (!isPost(g, seq)) return routeRefusal("no such post", 404);
        // Asked for after all the checks, so that a refused request does not mark or create a row.
        Json& byUser = s.store.edit("channelReactions", postKey(groupOf(g), seq));
        setReaction(byUser, me, *emoji);
        return HttpReply::json(reactionsOf(byUser, me));
    }

    HttpReply page(const Json& g, const HttpRequest& r, const QString& me) {
        const int role = ChannelBook::roleOf(g, me);
        if (role == 0) return routeRefusal("only subscribers read comments", 403);
        const qint64 seq = r.params.value(QStringLiteral("seq")).toLongLong();
        if (!isPost(g, seq)) return routeRefusal("no such post", 404);
        const QString id = groupOf(g);
        // With comments off the page is still answered, with an empty list and "open" false, where
        // the writing routes refuse.
        const bool open = js::flag(book.settings(id), "comments");
        // A missing, unreadable or negative before becomes 0, which means starting from the
        // newest.
        const qint64 before = std::max<qint64>(0, r.queryValue(QStringLiteral("before")).toLongLong());
        return HttpReply::json({{"comments", open ? commentPage(id, seq, before, kCommentPage, me) : Json::array()},
                                {"open", open},
                                {"role", role}});
    }

    // Consulted by addComment alone: a ban stops new comments and leaves reading and reacting as
    // they were.
    bool banned(const QString& id, const QString& user) const {
        return js::flag(js::object(js::object(s.data, "channelBans"), id.toStdString()), user.toStdString());
    }

    // Checks the caller, the channel, the post and the text in that order, and touches the stored
    // row only when all have passed.
    HttpReply addComment(const Json& g, const HttpRequest& r, const QString& me) {
        if (ChannelBook::roleOf(g, me) == 0) return routeRefusal("only subscribers comment", 403);
        const QString id = groupOf(g);
        if (!js::flag(book.settings(id), "comments")) return routeRefusal("comments are off", 403);
        if (banned(id, me)) return routeRefusal("you may not comment in this channel", 403);
        const qint64 seq = r.params.value(QStringLiteral("seq")).toLongLong();
        if (!isPost(g, seq)) return routeRefusal("no such post", 404);
        const Json body = r.json();
        if (!body.is_object()) return routeRefusal("the body is not a JSON object");
        const QString text = bodyText(body, "text").trimmed();
        // Counted after trimming and in code points, so an emoji of two UTF-16 units is one
        // character and a text of spaces alone is refused.
        const qsizetype chars = text.toUcs4().size();
        if (chars == 0 || chars > kMaxCommentChars) return routeRefusal("a comment of 1 to 1000 characters");
        qint64 replyTo = 0;
        if (const QString target = bodyText(body, "replyTo"); !target.isEmpty()) {
            const QStringList parts = target.split('.');
            // The part before the dot has to be this very post, so a reply cannot point at a
            // comment under another one. For post 12, "12.3" looks up floor 3 and "11.3" is
            // refused.
            const Json& c = parts.size() == 2 && parts[0].toLongLong() == seq
                                ? js::object(js::object(comments(id, seq), "items"), parts[1].toStdString())
                                : js::emptyObject();
            // A deleted comment cannot get new replies, though older replies still show its place
            // in their chain.
            if (!c.is_object() || c.empty() || js::flag(c, "deleted"))
                return routeRefusal("replyTo is not a comment of this post");
            // Kept as a plain number, because the reference to the comment may not survive the
            // edit of the row below.
            replyTo = js::integer(c, "floor");
        }
        Json& post = s.store.edit("channelComments", postKey(id, seq));
        if (!post.is_object()) post = Json::object();
        // Floors begin at 1, which leaves 0 free to mean "no reply" in replyTo. The number rises
        // with each comment and is not lowered by a deletion, so an id is not given out twice.
        const qint64 floor = js::integer(post, "next", 1);
        post["next"] = floor + 1;
        post["count"] = js::integer(post, "count") + 1;
        // Taken after "next" and "count" are set: adding a key to the row can move its other
        // entries and would leave this reference dangling.
        Json& items = post["items"];
        if (!items.is_object()) items = Json::object();
        // A new floor goes to the end of the object, which commentPage depends on for its order.
        items[std::to_string(floor)] = {{"floor", floor}, {"userID", me.toStdString()}, {"text", text.toStdString()},
                                        {"atMs", QDateTime::currentMSecsSinceEpoch()}, {"replyTo", replyTo},
                                        {"reactions", Json::object()}};
        return HttpReply::json(commentRecord(id, seq, items, items[std::to_string(floor)], me));
    }

    // The stored comment {cid} ("seq.floor") of the channel; null when none.
    Json* commentAt(const QString& id, const QString& cid, qint64* seqOut) {
        // Exactly two positive whole numbers are accepted; "12", "12.0" and "12.3.1" are all
        // answered with null.
        const QStringList parts = cid.split('.');
        if (parts.size() != 2) return nullptr;
        bool ok1 = false, ok2 = false;
        const qint64 seq = parts[0].toLongLong(&ok1);
        const qint64 floor = parts[1].toLongLong(&ok2);
        if (!ok1 || !ok2 || seq <= 0 || floor <= 0) return nullptr;
        // Looked up through the read-only path first, so an unknown or deleted comment neither
        // creates a row nor marks one as changed.
        const Json& c = js::object(js::object(comments(id, seq), "items"), std::to_string(floor));
        if (!c.is_object() || c.empty() || js::flag(c, "deleted")) return nullptr;
        *seqOut = seq;
        // The pointer returned leads into this row and is valid until entries are added to or
        // removed from it.
        Json& post = s.store.edit("channelComments", postKey(id, seq));
        return &post["items"][std::to_string(floor)];
    }

    // Keeps the comment as an empty shell instead of erasing it. Its floor number stays taken, the
    // order of the items stays as it was, and replies still find it when their chain is built.
    HttpReply deleteComment(const Json& g, const HttpRequest& r, const QString& me) {
        const int role = ChannelBook::roleOf(g, me);
        // A visitor to a public channel gets the same answer as for a comment that does not exist.
        if (role == 0) return routeRefusal("no such comment", 404);
        const QString id = groupOf(g);
        qint64 seq = 0;
        Json* c = commentAt(id, r.params.value(QStringLiteral("cid")), &seq);
        if (!c) return routeRefusal("no such comment", 404);
        // Authors may delete their own comments at any role; for those of others it takes an
        // admin, 60 or above.
        if (QString::fromStdString(js::text(*c, "userID")) != me && role < 60)
            return routeRefusal("only its author or an admin deletes a comment", 403);
        (*c)["deleted"] = true;
        (*c)["text"] = "";
        (*c)["reactions"] = Json::object();
        // commentAt hands back the comment alone, so the row is fetched again to lower its
        // counter. The floor of 0 keeps a stored count that is too low from going negative.
        Json& post = s.store.edit("channelComments", postKey(id, seq));
        post["count"] = std::max<qint64>(0, js::integer(post, "count") - 1);
        return HttpReply::json(Json::object());
    }

    HttpReply reactComment(const Json& g, const HttpRequest& r, const QString& me) {
        if (ChannelBook::roleOf(g, me) == 0) return routeRefusal("only subscribers react", 403);
        const QString id = groupOf(g);
        if (!js::flag(book.settings(id), "comments")) return routeRefusal("comments are off", 403);
        const auto emoji = emojiOf(r);
        if (!emoji) return routeRefusal("emoji is one of the ten reactions or empty");
        qint64 seq = 0;
        Json* c = commentAt(id, r.params.value(QStringLiteral("cid")), &seq);
        if (!c) return routeRefusal("no such comment", 404);
        // Changes the stored comment in place; commentAt has already asked the store for its row.
        setReaction((*c)["reactions"], me, *emoji);
        return HttpReply::json(reactionsOf((*c)["reactions"], me));
    }

    HttpReply ban(const Json& g, const HttpRequest& r, const QString& me) {
        const int role = ChannelBook::roleOf(g, me);
        if (role < 60) return routeRefusal("only admins ban commenters", 403);
        const QString user = r.params.value(QStringLiteral("user"));
        // The comparison of roles below would refuse this as well, but with a less fitting
        // message.
        if (user == me) return routeRefusal("you cannot ban yourself", 403);
        if (!s.accounts.byUserID(user)) return routeRefusal("no such user", 404);
        // An admin (60) may ban a subscriber (20) or somebody who is not in the channel (0), but
        // not another admin or the owner (100).
        if (ChannelBook::roleOf(g, user) >= role) return routeRefusal("only lower roles are banned", 403);
        Json& bans = s.store.edit("channelBans", groupOf(g).toStdString());
        if (!bans.is_object()) bans = Json::object();
        bans[user.toStdString()] = true;
        return HttpReply::json(Json::object());
    }

    // Does not look at the caller's role: the route in install() has to do that before calling it.
    HttpReply addScheduled(const Json& g, const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        if (!body.is_object()) return routeRefusal("the body is not a JSON object");
        // Qt reads a time without a zone as local time of the server, so clients should send a "Z"
        // or an offset.
        const QDateTime at = QDateTime::fromString(bodyText(body, "at"), Qt::ISODateWithMs);
        if (!at.isValid()) return routeRefusal("at must be an ISO-8601 time");
        const Json& typeJ = js::member(body, "contentType");
        // A missing type or one that is not a whole number is passed on as 0 and left to the book
        // to judge.
        const qint64 type = typeJ.is_number_integer() ? typeJ.get<qint64>() : 0;
        auto added = schedule->add(groupOf(g), me, at.toMSecsSinceEpoch(), type, js::member(body, "content"),
                                   bodyText(body, "pushText"));
        // The book answers with either a reason or the stored entry. Two reasons are codes that
        // get their own reply here and must be spelled as the book spells them; the rest go to the
        // client as they are.
        if (const auto* why = std::get_if<QString>(&added)) {
            if (*why == "window") return routeRefusal("the time must be ahead and within a year");
            if (*why == "too many") return routeRefusal("too many scheduled posts", 409);
            return HttpReply::json({{"error", why->toStdString()}}, 400);
        }
        return HttpReply::json(std::get<Json>(added));
    }
};

// The IM message a scheduled post becomes, sent as its author.
Json scheduledPostMessage(LocalServer& server, const QString& groupID, const Json& entry) {
    const QString author = QString::fromStdString(js::text(entry, "author"));
    const qint64 type = js::integer(entry, "contentType");
    // Whatever is not 101, 102 or 104 is sent as a file, so the type has to be settled when the
    // post is added. A new type needs a branch here as well.
    const char* key = type == 101 ? "textElem" : type == 102 ? "pictureElem" : type == 104 ? "videoElem" : "fileElem";
    // Looked up when the message is made, so the post carries the name the author has at that
    // time, not the one from when it was scheduled.
    const auto* account = server.accounts.byUserID(author);
    return {{"clientMsgID", QUuid::createUuid().toString(QUuid::Id128).toStdString()},
            {"sendID", author.toStdString()},
            {"recvID", ""},
            {"groupID", groupID.toStdString()},
            {"sessionType", 3},
            {"contentType", type},
            {"createTime", QDateTime::currentMSecsSinceEpoch()},
            {"msgFrom", 100},
            {"senderNickname", account ? account->nickname.toStdString() : author.toStdString()},
            {key, js::object(entry, "content")}};
}

}  // namespace

// Builds the shared objects, starts the timer if needed and registers the routes. The route and
// timer lambdas hold routes by shared pointer, which keeps it alive after this function returns.
void install(LocalServer& server) {
    auto routes = std::make_shared<PostRoutes>(server);
    LocalServer* s = &server;
    routes->schedule = std::make_shared<ChannelScheduleBook>(
        server.data, [] { return QDateTime::currentMSecsSinceEpoch(); },
        [s](const QString& groupID, const Json& entry) -> QString {
            // The book learns the outcome as a text: empty when the relay took the message,
            // otherwise the reason, with "not sent" when the relay gave none.
            const Json answer = s->relay.sendAs(QString::fromStdString(js::text(entry, "author")),
                                                scheduledPostMessage(*s, groupID, entry));
            if (js::integer(answer, "errCode") != 0) return QString::fromStdString(js::text(answer, "errMsg", "not sent"));
            return {};
        },
        // The routes own the book: a plain pointer, not a cycle of owners.
        [r = routes.get()](const QString& groupID, const QString& user) {
            // A channel that is gone gives role 0, the same as a user who is not in it.
            const Json* g = r->book.channel(groupID);
            return g ? ChannelBook::roleOf(*g, user) : 0;
        },
        [s](const QString& groupID) { s->store.touch("channelScheduled", groupID.toStdString()); });
    // The server is the timer's parent, so the timer is deleted along with it.
    auto* timer = new QTimer(&server);
    timer->setInterval(scheduled_routes::kTickMs);
    // Ticks only while a post waits: an idle server is not woken.
    QObject::connect(timer, &QTimer::timeout, &server, [routes, timer] {
        // Due posts are sent before the question whether any still wait, so the tick that sends
        // the last one also stops the timer.
        routes->schedule->sendDue();
        if (!routes->schedule->anyWaiting()) timer->stop();
    });
    // Posts may already be waiting in the stored data when the server starts, and no request would
    // wake the timer for them.
    if (routes->schedule->anyWaiting()) timer->start();

    using Handle = HttpReply (PostRoutes::*)(const Json&, const HttpRequest&, const QString&);
    // A route on one channel the caller may see; 404 alike for none and a private one.
    auto on = [s, routes](const QByteArray& method, const QString& path, std::function<HttpReply(const Json&, const HttpRequest&, const QString&)> handle) {
        s->addAuthed(method, QStringLiteral("/biz/channels/{id}") + path,
                     [routes, handle](const HttpRequest& r, const QString& me) {
                         const Json* g = routes->book.channel(r.params.value(QStringLiteral("id")));
                         // The handler runs after this test, so it gets a live channel. Somebody
                         // who does not subscribe reaches it for public channels alone, and there
                         // its own role check answers.
                         if (!g || !routes->book.visibleTo(*g, me)) return routeRefusal("no such channel", 404);
                         return handle(*g, r, me);
                     });
    };
    // Turns a member function into a plain callable that shares ownership of routes.
    auto bind = [routes](Handle h) {
        return [routes, h](const Json& g, const HttpRequest& r, const QString& me) { return ((*routes).*h)(g, r, me); };
    };
    // These write only through store.edit(): their requests compare just the
    // rows they touched, not every kind (a view report comes every few seconds).
    auto touching = [s, bind](Handle h) {
        // The promise is given before the handler runs. A handler that changes the server's data
        // in another way than store.edit() must be registered with bind alone, or its change may
        // go unnoticed.
        return [s, handle = bind(h)](const Json& g, const HttpRequest& r, const QString& me) {
            s->store.touchesComplete();
            return handle(g, r, me);
        };
    };
    on("GET", QStringLiteral("/stats"), bind(&PostRoutes::stats));
    on("POST", QStringLiteral("/views"), touching(&PostRoutes::views));
    on("POST", QStringLiteral("/posts/{seq}/reaction"), touching(&PostRoutes::reactPost));
    on("GET", QStringLiteral("/posts/{seq}/comments"), bind(&PostRoutes::page));
    on("POST", QStringLiteral("/posts/{seq}/comments"), touching(&PostRoutes::addComment));
    on("DELETE", QStringLiteral("/comments/{cid}"), touching(&PostRoutes::deleteComment));
    on("POST", QStringLiteral("/comments/{cid}/reaction"), touching(&PostRoutes::reactComment));
    on("POST", QStringLiteral("/comment-bans/{user}"), touching(&PostRoutes::ban));
    // The three scheduled routes change their data through the book, not through store.edit(), so
    // they are registered without touching.
    on("GET", QStringLiteral("/scheduled"), [routes](const Json& g, const HttpRequest&, const QString& me) {
        if (ChannelBook::roleOf(g, me) < 60) return routeRefusal("only admins see scheduled posts", 403);
        return HttpReply::json({{"scheduled", routes->schedule->list(PostRoutes::groupOf(g))}});
    });
    on("POST", QStringLiteral("/scheduled"), [routes, timer](const Json& g, const HttpRequest& r, const QString& me) {
        if (ChannelBook::roleOf(g, me) < 60) return routeRefusal("only admins schedule posts", 403);
        HttpReply reply = routes->addScheduled(g, r, me);
        // The timer stops itself once nothing waits, so adding a post has to start it again.
        if (routes->schedule->anyWaiting()) timer->start();
        return reply;
    });
    on("DELETE", QStringLiteral("/scheduled/{sid}"), [routes](const Json& g, const HttpRequest& r, const QString& me) {
        if (ChannelBook::roleOf(g, me) < 60) return routeRefusal("only admins remove scheduled posts", 403);
        // An empty answer means the post was removed. A post that is on its way out cannot be
        // taken back and gives 409; any other reason reads as not found. The timer is left alone,
        // since its next tick stops it if nothing waits.
        const QString why = routes->schedule->remove(PostRoutes::groupOf(g), r.params.value(QStringLiteral("sid")));
        if (why == "sending") return routeRefusal("the post is being sent", 409);
        return why.isEmpty() ? HttpReply::json(Json::object()) : routeRefusal("no such scheduled post", 404);
    });
}

}  // namespace fenk::backend::channel_post_routes

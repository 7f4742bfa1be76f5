/*
 * Converts moments data between JSON and value records, and derives changed records from old ones.
 * The fromJson readers go through a few shared field helpers, which turn odd input into defaults
 * instead of errors; the toJson writers leave out some values that carry nothing. Edits such as
 * withLike copy the list, alter the copy and hand it to copyWith, so the caller's post stays as it
 * was. Notices take a separate path that unwraps JSON nested as text before it checks the key and
 * kind.
 */
#include "im/moments/moment_records.h"

#include "api/reply_reader.h"
#include "engine/clock.h"
#include "util/json_bounded.h"

#include <QTimeZone>

namespace fenk::moments {

using api::member;

QString textField(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    // Numbers count as text, so an id sent as 42 reads as "42"; objects, lists and null give an
    // empty string.
    if (v.is_string() || v.is_number() || v.is_boolean()) return api::textOf(v);
    return {};
}

// Returns none for an unusable value, so a caller can tell "no time" from a real one; timeField
// hides that difference behind the epoch.
std::optional<QDateTime> parseIsoTime(const Json& value) {
    if (!value.is_string() && !value.is_number()) return std::nullopt;
    const QString text = api::textOf(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The plain ISO form is a second try, used only when the form with milliseconds does not
    // parse.
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t;
}

QDateTime timeField(const Json& record, std::string_view key) {
    if (auto t = parseIsoTime(member(record, key))) return *t;
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// Stricter than textField: only strings are kept, so ["a", 7, "b"] gives a and b.
QStringList idsField(const Json& record, std::string_view key) {
    QStringList out;
    for (const Json& item : api::list(record, key))
        if (item.is_string()) out << QString::fromStdString(item.get<std::string>());
    return out;
}

namespace {

template <typename R>
QList<R> recordList(const Json& record, std::string_view key) {
    QList<R> out;
    // Entries that are not objects are skipped; reading them would add records made only of
    // defaults.
    for (const Json& item : api::list(record, key))
        if (item.is_object()) out << R::fromJson(item);
    return out;
}

std::optional<Json> nestedObject(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    if (v.is_object()) return v;
    return std::nullopt;
}

Json idsJson(const QStringList& ids) {
    Json out = Json::array();
    for (const QString& id : ids) out.push_back(sstr(id));
    return out;
}

}  // namespace

// ---- MomentMedia ----

MomentMedia MomentMedia::fromJson(const Json& j) {
    MomentMedia m;
    const QString type = textField(j, "type");
    // An empty or missing type must not overwrite the "img" that the record starts with.
    if (!type.isEmpty()) m.type = type;
    m.url = textField(j, "url");
    m.thumb = textField(j, "thumb");
    m.w = api::integer(j, "w");
    m.h = api::integer(j, "h");
    m.dur = api::integer(j, "dur");
    return m;
}

// Sizes and duration are written only when positive. An 800 by 600 picture with no thumb and dur 0
// gives type, url, w and h, and nothing else.
Json MomentMedia::toJson() const {
    Json j = {{"type", sstr(type)}, {"url", sstr(url)}};
    if (!thumb.isEmpty()) j["thumb"] = sstr(thumb);
    if (w > 0) j["w"] = w;
    if (h > 0) j["h"] = h;
    if (dur > 0) j["dur"] = dur;
    return j;
}

// ---- MomentVisibility ----

bool MomentVisibility::restricted() const {
    return mode == QLatin1String("include") || mode == QLatin1String("exclude");
}

// Only include and exclude can be incomplete, and one tag or one user is enough to complete them.
bool MomentVisibility::complete() const {
    return !(restricted() && tags.isEmpty() && users.isEmpty());
}

MomentVisibility MomentVisibility::fromJson(const Json& j) {
    MomentVisibility v;
    const QString mode = textField(j, "mode");
    if (!mode.isEmpty()) v.mode = mode;
    v.tags = idsField(j, "tags");
    v.users = idsField(j, "users");
    return v;
}

Json MomentVisibility::toJson() const {
    Json j = {{"mode", sstr(mode)}};
    // The lists stay in the record when the mode changes, so they are written only for a
    // restricted mode; a post switched from include to public does not send its old names.
    if (restricted() && !tags.isEmpty()) j["tags"] = idsJson(tags);
    if (restricted() && !users.isEmpty()) j["users"] = idsJson(users);
    return j;
}

// ---- Likes, comments, posts ----

MomentLike MomentLike::fromJson(const Json& j) {
    return {textField(j, "user")};
}

MomentComment MomentComment::fromJson(const Json& j) {
    // The values fill the struct by position, and the first four are all strings, so a changed
    // field order would still compile and mix them up.
    return {textField(j, "id"), textField(j, "user"), textField(j, "text"), textField(j, "replyTo"),
            timeField(j, "at")};
}

bool MomentPost::likedBy(const QString& userID) const {
    for (const MomentLike& l : likes)
        if (l.user == userID) return true;
    return false;
}

MomentPost MomentPost::fromJson(const Json& j) {
    MomentPost p;
    p.id = textField(j, "id");
    p.author = textField(j, "author");
    p.text = textField(j, "text");
    p.media = recordList<MomentMedia>(j, "media");
    // Without a visibility object the field stays unset, and isPublic() is then false.
    if (auto v = nestedObject(j, "visibility")) p.visibility = MomentVisibility::fromJson(*v);
    p.mentions = idsField(j, "mentions");
    p.likes = recordList<MomentLike>(j, "likes");
    p.comments = recordList<MomentComment>(j, "comments");
    p.createdAt = timeField(j, "createdAt");
    p.title = textField(j, "title");
    p.topics = idsField(j, "topics");
    // Kept as raw JSON, as is coll below, and set only when the value is an object.
    p.music = nestedObject(j, "music");
    p.saves = api::integer(j, "saves");
    p.saved = api::flag(j, "saved");
    p.authorName = textField(j, "authorName");
    p.authorFace = textField(j, "authorFace");
    p.collection = textField(j, "collection");
    p.coll = nestedObject(j, "coll");
    return p;
}

// An unset change keeps the old value, while a set but empty list clears it. The changes come by
// value so that their lists can be moved into the copy.
MomentPost MomentPost::copyWith(Changes c) const {
    MomentPost p = *this;
    if (c.likes) p.likes = std::move(*c.likes);
    if (c.comments) p.comments = std::move(*c.comments);
    if (c.saved) p.saved = *c.saved;
    if (c.saves) p.saves = *c.saves;
    return p;
}

MomentNote MomentNote::fromJson(const Json& j) {
    // Filled by position like MomentComment: the order must match the struct's fields.
    return {textField(j, "id"),   textField(j, "postID"), textField(j, "actor"), textField(j, "kind"),
            textField(j, "text"), timeField(j, "at"),     api::flag(j, "read")};
}

// ---- Settings, tags, badge ----

const MomentSettings& MomentSettings::defaults() {
    // One shared instance that lives until the program ends, so the returned reference stays
    // valid.
    static const MomentSettings none;
    return none;
}

MomentSettings MomentSettings::fromJson(const Json& j) {
    MomentSettings s;
    s.hideFrom = idsField(j, "hideFrom");
    s.hideThem = idsField(j, "hideThem");
    s.range = textField(j, "range");
    s.strangerTen = api::flag(j, "strangerTen");
    s.cover = textField(j, "cover");
    return s;
}

Json MomentSettings::toJson() const {
    // Both lists and the range are written even when empty, so the body shows that the user
    // cleared them; only an empty cover is left out.
    Json j = {{"hideFrom", idsJson(hideFrom)},
              {"hideThem", idsJson(hideThem)},
              {"range", sstr(range)},
              {"strangerTen", strangerTen}};
    if (!cover.isEmpty()) j["cover"] = sstr(cover);
    return j;
}

MomentSettings MomentSettings::copyWith(Changes c) const {
    MomentSettings s = *this;
    if (c.hideFrom) s.hideFrom = std::move(*c.hideFrom);
    if (c.hideThem) s.hideThem = std::move(*c.hideThem);
    if (c.range) s.range = std::move(*c.range);
    if (c.strangerTen) s.strangerTen = *c.strangerTen;
    if (c.cover) s.cover = std::move(*c.cover);
    return s;
}

MomentTag MomentTag::fromJson(const Json& j) {
    return {textField(j, "id"), textField(j, "name"), idsField(j, "members")};
}

Json MomentTag::toJson() const {
    return {{"id", sstr(id)}, {"name", sstr(name)}, {"members", idsJson(members)}};
}

MomentBadge MomentBadge::fromJson(const Json& j) {
    MomentBadge b;
    b.unread = api::integer(j, "unread");
    const Json& latest = member(j, "latest");
    // Without a latest object, author and time both stay unset, and showMomentsDot then shows no
    // dot.
    if (latest.is_object()) {
        b.author = textField(latest, "author");
        // Uses parseIsoTime rather than timeField, so an unreadable time stays unset and does not
        // become 1970.
        b.at = parseIsoTime(member(latest, "at"));
    }
    return b;
}

// ---- Operations ----

MomentPost withLike(const MomentPost& post, const QString& userID, bool on) {
    if (on && post.likedBy(userID)) return post;
    QList<MomentLike> likes = post.likes;
    if (on)
        likes.append({userID});
    else
        likes.removeIf([&](const MomentLike& l) { return l.user == userID; });
    return post.copyWith({.likes = std::move(likes)});
}

MomentPost withComment(const MomentPost& post, const MomentComment& comment) {
    QList<MomentComment> comments = post.comments;
    // An older comment with the same id is replaced, and the new one goes last: putting b into a,
    // b, c gives a, c, b.
    comments.removeIf([&](const MomentComment& c) { return c.id == comment.id; });
    comments.append(comment);
    return post.copyWith({.comments = std::move(comments)});
}

MomentPost withoutComment(const MomentPost& post, const QString& commentID) {
    QList<MomentComment> comments = post.comments;
    comments.removeIf([&](const MomentComment& c) { return c.id == commentID; });
    return post.copyWith({.comments = std::move(comments)});
}

bool canDeleteComment(const MomentPost& post, const MomentComment& comment,
                      const std::optional<QString>& me) {
    // With no signed-in user nobody may delete; otherwise the comment's writer and the post's
    // author both may.
    if (!me) return false;
    return comment.user == *me || post.author == *me;
}

bool canPublish(int mediaCount, const QString& text, bool busy) {
    if (busy) return false;
    // The limit applies to the untrimmed text: 2000 units pass and 2001 do not, and a character
    // outside the basic plane, such as most emoji, takes two.
    if (text.size() > kMaxTextUnits) return false;
    // Blank text is fine as long as there is at least one picture or video.
    return !(text.trimmed().isEmpty() && mediaCount == 0);
}

QList<MomentTag> tagsOf(const QList<MomentTag>& tags, const QString& userID) {
    QList<MomentTag> out;
    for (const MomentTag& t : tags)
        if (t.members.contains(userID)) out << t;
    return out;
}

// Returns a new list and leaves the given one alone. An unknown tag id changes nothing, and adding
// a present member does not double it.
QList<MomentTag> withTagMember(const QList<MomentTag>& tags, const QString& tagID,
                               const QString& userID, bool add) {
    QList<MomentTag> out = tags;
    for (MomentTag& t : out) {
        if (t.id != tagID) continue;
        QStringList members = t.members;
        if (add) {
            if (!members.contains(userID)) members << userID;
        } else {
            members.removeAll(userID);
        }
        t = MomentTag{t.id, t.name, members};
    }
    return out;
}

QString newTagID() {
    // The clock counts milliseconds, so ids step by 1000: a clock at 1 ms gives 1000, which is
    // "rs" in base 36, and the id "trs".
    const qint64 micros = Clock::I().nowMs() * 1000;
    return QStringLiteral("t") + QString::number(micros, 36);
}

namespace {

// Accepts an object or a string holding the JSON of one. Text that does not parse to an object
// gives none.
std::optional<Json> asObject(const Json& value) {
    if (value.is_object()) return value;
    if (!value.is_string()) return std::nullopt;
    Json decoded = parseJsonOrDiscarded(value.get_ref<const std::string&>());
    if (decoded.is_object()) return decoded;
    return std::nullopt;
}

}  // namespace

std::optional<QString> parseMomentsNotice(const Json& notice) {
    std::optional<Json> object = asObject(notice);
    if (!object) return std::nullopt;
    const Json& detail = member(*object, "detail");
    if (detail.is_string()) {
        // The detail reference points into the object being replaced here, so it must not be used
        // after this assignment.
        object = asObject(detail);
        if (!object) return std::nullopt;
    }
    // If detail was a string, key and data are read from its decoded content; otherwise they are
    // read from the outer object.
    const Json& key = member(*object, "key");
    if (!key.is_string() || key.get<std::string>() != "tavro.moments") return std::nullopt;
    const std::optional<Json> data = asObject(member(*object, "data"));
    if (!data) return std::nullopt;
    const Json& kind = member(*data, "kind");
    if (!kind.is_string() || kind.get<std::string>().empty()) return std::nullopt;
    return QString::fromStdString(kind.get<std::string>());
}

std::optional<QString> parseMomentsNotice(const std::string& text) {
    // Wraps the text as a JSON string value without parsing it; asObject then does the decoding
    // for both overloads.
    return parseMomentsNotice(Json(text));
}

}  // namespace fenk::moments

/*
 * Reads and creates notes in the server's "notes" data, works out which role a user has on one,
 * and builds the JSON that describes a note to a given reader. Access rules are normalised by
 * cleanAccess() before they are shown or inspected for sharing, and roleOf() picks the strongest
 * role that ownership or a rule grants. Document text comes from the live hub when the server has
 * one, and otherwise from the stored delta. recordFor() and summaryFor() take the role as an
 * argument and do not check it, so the caller settles access first.
 */
#include "backend/notes/note_book.h"

#include "backend/accounts/password_hash.h"
#include "backend/program/local_server.h"
#include "backend/accounts/privacy_prefs.h"
#include "backend/notes/note_live_hub.h"
#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "util/json_safe.h"

#include <QDateTime>

namespace fenk::backend::note_book {

namespace {

// An empty or unknown role ranks 0, below every real one, so "no access" loses any comparison in
// higher().
int rank(const QString& role) {
    if (role == QLatin1String("owner")) return 3;
    if (role == QLatin1String("edit")) return 2;
    if (role == QLatin1String("view")) return 1;
    return 0;
}

// Only "edit" and "view" can come out of a rule. A rule that says "owner" grants nothing, so
// ownership rests on the note's own "owner" field alone.
QString ruleRole(const Json& rule, const char* key) {
    const std::string role = jsafe::text(rule, key);
    return role == "edit" || role == "view" ? QString::fromStdString(role) : QString();
}

bool listHas(const Json& group, const char* key, const std::string& user) {
    for (const Json& id : jsafe::list(group, key))
        if (id.is_string() && id.get_ref<const std::string&>() == user) return true;
    return false;
}

// The pointer leads into server.data, so it is good only until the groups change.
const Json* groupRecord(LocalServer& server, const std::string& groupID) {
    for (const Json& g : jsafe::list(server.data, "groups"))
        if (jsafe::text(g, "groupID") == groupID) return &g;
    return nullptr;
}

// The role a group rule grants the user: its admin role to the group's owner
// and admins, its member role to the other members, nothing otherwise.
QString groupGrant(LocalServer& server, const Json& rule, const std::string& user) {
    const Json* g = groupRecord(server, jsafe::text(rule, "id"));
    constexpr int kDismissed = 2;
    // Membership is tested before the admin role: a group owner or admin who is not in "members"
    // gets nothing, and neither does anyone in a dismissed group.
    if (!g || jsafe::integer(*g, "status") == kDismissed || !listHas(*g, "members", user)) return {};
    const bool admin = jsafe::text(*g, "owner") == user || listHas(*g, "admins", user);
    return ruleRole(rule, admin ? "admin" : "member");
}

}  // namespace

// Finds a note in whatever state it is, trashed or flagged deleted included; kept() and live()
// narrow that down. The pointer leads into server.data and must not be held across changes to the
// notes.
const Json* find(LocalServer& server, const QString& noteID) {
    const Json& all = jsafe::member(server.data, "notes");
    const Json& note = jsafe::member(all, noteID.toStdString());
    return note.is_object() ? &note : nullptr;
}

bool inTrash(const Json& note) { return jsafe::integer(note, "deletedAt") > 0; }

// Leaves out notes flagged "deleted" but still gives those in the trash, which are marked by a
// "deletedAt" time instead.
const Json* kept(LocalServer& server, const QString& noteID) {
    const Json* note = find(server, noteID);
    return note && !jsafe::flag(*note, "deleted") ? note : nullptr;
}

const Json* live(LocalServer& server, const QString& noteID) {
    const Json* note = kept(server, noteID);
    return note && !inTrash(*note) ? note : nullptr;
}

// On a tie the first role is kept, so an empty role never replaces another.
QString higher(const QString& a, const QString& b) { return rank(b) > rank(a) ? b : a; }

QString roleOf(LocalServer& server, const Json& note, const QString& userID) {
    // The deleted flag is tested before ownership, so not even the owner has a role on such a
    // note.
    if (userID.isEmpty() || jsafe::flag(note, "deleted")) return {};
    const std::string me = userID.toStdString();
    const std::string owner = jsafe::text(note, "owner");
    if (owner == me) return QStringLiteral("owner");
    // In the trash a note is the owner's alone: the rules stay stored but grant nothing until
    // "deletedAt" is cleared.
    if (inTrash(note)) return {};
    const Json& access = jsafe::object(note, "access");
    QString role = ruleRole(access, "everyone");
    if (privacy_prefs::areFriends(server.data, QString::fromStdString(owner), userID))
        role = higher(role, ruleRole(access, "friends"));
    // Rules only ever raise the role. With "everyone" at "edit", a user rule of "view" for the
    // same person still leaves them "edit".
    for (const Json& rule : jsafe::list(access, "groups")) role = higher(role, groupGrant(server, rule, me));
    for (const Json& rule : jsafe::list(access, "users"))
        if (jsafe::text(rule, "id") == me) role = higher(role, ruleRole(rule, "role"));
    return role;
}

bool mayEdit(const QString& role) { return role == QLatin1String("owner") || role == QLatin1String("edit"); }

// Rebuilds the rules from the known fields, dropping unknown keys and entries without an id or a
// valid role. The result has all four keys whatever came in, and isShared() and peopleOf() rely on
// that when they index it directly.
Json cleanAccess(const Json& access) {
    auto role = [](const Json& rule, const char* key) { return ruleRole(rule, key).toStdString(); };
    Json groups = Json::array(), users = Json::array();
    // A repeated id keeps its first position but takes the later rule: "edit" and then "view" for
    // one user ends as a single "view".
    auto upsert = [](Json& list, Json item) {
        for (Json& old : list)
            if (old["id"] == item["id"]) {
                old = std::move(item);
                return;
            }
        list.push_back(std::move(item));
    };
    for (const Json& rule : jsafe::list(access, "groups")) {
        const std::string id = rule.is_object() && jsafe::member(rule, "id").is_string() ? jsafe::text(rule, "id") : "";
        const std::string member = role(rule, "member"), admin = role(rule, "admin");
        // A group rule needs both roles; one with a valid "member" but no valid "admin" is dropped
        // whole.
        if (!id.empty() && !member.empty() && !admin.empty())
            upsert(groups, {{"id", id}, {"member", member}, {"admin", admin}});
    }
    for (const Json& rule : jsafe::list(access, "users")) {
        const std::string id = rule.is_object() && jsafe::member(rule, "id").is_string() ? jsafe::text(rule, "id") : "";
        const std::string r = role(rule, "role");
        if (!id.empty() && !r.empty()) upsert(users, {{"id", id}, {"role", r}});
    }
    return {{"everyone", role(access, "everyone")},
            {"friends", role(access, "friends")},
            {"groups", std::move(groups)},
            {"users", std::move(users)}};
}

// Works on the cleaned rules, so malformed entries alone do not make a note count as shared.
bool isShared(const Json& note) {
    const Json access = cleanAccess(jsafe::object(note, "access"));
    return !access["everyone"].get<std::string>().empty() || !access["friends"].get<std::string>().empty() ||
           !access["groups"].empty() || !access["users"].empty();
}

QString randomHex(int bytes) { return QString::fromLatin1(secureRandom(bytes).toHex()); }

Json create(LocalServer& server, const QString& owner, const QString& title, const notes::Delta& doc) {
    // 24 hex digits, all random: the form note links carry.
    QString id;
    // Draws again while the id is taken, so an existing note is not overwritten below.
    do id = randomHex(12);
    while (find(server, id));
    // A document that does not end with a line break is not repaired but replaced by the empty
    // document.
    const notes::Delta body = notes::endsWithLineBreak(doc) ? doc : notes::emptyDocument();
    Json& note = server.store.edit("notes", id.toStdString());
    // "deltaV" equals "version" from the start, which lets documentText() answer the stored delta
    // as it is. The cleaned empty access leaves the note to its owner alone. The title is cut to
    // 200 units before trimming, so it can end up shorter.
    note = Json{{"id", id.toStdString()},
                {"owner", owner.toStdString()},
                {"title", title.left(200).trimmed().toStdString()},
                {"folder", ""},
                {"tags", Json::array()},
                {"delta", notes::documentToStoredText(body).toStdString()},
                {"deltaV", 0},
                {"version", 0},
                {"updatedAt", QDateTime::currentMSecsSinceEpoch()},
                {"access", cleanAccess(Json::object())}};
    return note;
}

// Lists the ids of people connected with the note, as far as the viewer may know them: the owner
// first, then users named by rules, members of groups, and friends for the owner's own view.
Json peopleOf(LocalServer& server, const Json& note, const QString& viewer) {
    constexpr size_t kMaxPeople = 200;
    Json out = Json::array();
    // Skips empty and repeated ids and stops at 200, the owner included. As the list fills in
    // order, a large group can use up the room of later groups and of the owner's friends.
    auto add = [&out](const std::string& id) {
        if (id.empty() || out.size() >= kMaxPeople) return;
        for (const Json& known : out)
            if (known.get_ref<const std::string&>() == id) return;
        out.push_back(id);
    };
    const std::string owner = jsafe::text(note, "owner"), me = viewer.toStdString();
    add(owner);
    const Json access = cleanAccess(jsafe::object(note, "access"));
    const bool isOwner = me == owner;
    // A reader sees the names the rules give by name only when a rule names
    // them too (as a person, a group member or a friend), and a group's
    // members only when they are in that group: someone who opened a link
    // learns nobody but the owner.
    bool named = isOwner || (!access["friends"].get<std::string>().empty() &&
                             privacy_prefs::areFriends(server.data, QString::fromStdString(owner), viewer));
    for (const Json& rule : access["users"]) named = named || jsafe::text(rule, "id") == me;
    // Holds pointers into server.data, which is fine because nothing in this function changes it.
    // For a reader, only the groups they belong to are collected; the owner gets all that still
    // have a record.
    std::vector<const Json*> groups;
    for (const Json& rule : access["groups"])
        if (const Json* g = groupRecord(server, jsafe::text(rule, "id")))
            if (isOwner || listHas(*g, "members", me)) {
                groups.push_back(g);
                named = true;
            }
    // Someone let in by the "everyone" rule alone leaves here with just the owner's id.
    if (!named) return out;
    for (const Json& rule : access["users"]) add(jsafe::text(rule, "id"));
    for (const Json* g : groups)
        for (const Json& m : jsafe::list(*g, "members"))
            if (m.is_string()) add(m.get<std::string>());
    // The owner's friends are theirs to see, not every reader's.
    if (!access["friends"].get<std::string>().empty() && isOwner)
        for (const Json& pair : jsafe::list(server.data, "friends")) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) continue;
            // A friendship is stored as one pair in either order, so both sides are compared with
            // the owner.
            if (pair[0] == owner) add(pair[1].get<std::string>());
            if (pair[1] == owner) add(pair[0].get<std::string>());
        }
    return out;
}

// The live hub comes first because its current document may be ahead of the delta stored on the
// note.
notes::Delta document(LocalServer& server, const QString& noteID) {
    if (NoteLiveHub* hub = NoteLiveHub::of(server)) return hub->currentDocument(noteID);
    const Json* note = find(server, noteID);
    return notes::documentFromStoredText(QString::fromStdString(note ? jsafe::text(*note, "delta") : std::string()));
}

std::string documentText(LocalServer& server, const Json& note) {
    // A current snapshot is the text itself.
    const qint64 version = jsafe::integer(note, "version");
    // A missing "deltaV" defaults to the version and so counts as current. With version 7, a
    // "deltaV" of 7 answers the stored text, while 5 goes through document() and is serialised
    // again.
    if (jsafe::integer(note, "deltaV", version) == version) return jsafe::text(note, "delta");
    return notes::documentToStoredText(document(server, QString::fromStdString(jsafe::text(note, "id")))).toStdString();
}

// The full form of a note, document included, for a reader who has the given role.
Json recordFor(LocalServer& server, const Json& note, const QString& role) {
    Json out = Json::object();
    for (const char* key : {"id", "owner", "title", "folder", "tags", "version", "updatedAt", "editedBy"})
        out[key] = jsafe::member(note, key);
    out["delta"] = documentText(server, note);
    out["role"] = role.toStdString();
    out["shareOff"] = jsafe::flag(note, "shareOff");
    // The rules are the owner's business; others learn only their own role.
    out["access"] = role == QLatin1String("owner") ? cleanAccess(jsafe::object(note, "access")) : Json::object();
    out["thumb"] = jsafe::text(note, "thumb");
    return out;
}

// The short form for lists: it has a preview in place of the document, and "shared" tells that
// some rule exists without showing which.
Json summaryFor(LocalServer& server, const Json& note, const QString& role) {
    Json out = Json::object();
    for (const char* key : {"id", "folder", "title", "tags", "owner", "editedBy"}) out[key] = jsafe::member(note, key);
    out["updatedAt"] = jsafe::integer(note, "updatedAt");
    out["deletedAt"] = jsafe::integer(note, "deletedAt");
    out["thumb"] = jsafe::text(note, "thumb");
    out["shared"] = isShared(note);
    out["shareOff"] = jsafe::flag(note, "shareOff");
    out["role"] = role.toStdString();
    const QString text = notes::documentPlainText(document(server, QString::fromStdString(jsafe::text(note, "id"))));
    // Runs of white space, line breaks included, become single spaces before the cut, so the 120
    // units hold text and not blank lines.
    out["preview"] = text.simplified().left(120).toStdString();
    return out;
}

}  // namespace fenk::backend::note_book

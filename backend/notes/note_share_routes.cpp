/*
 * Decides who may open a note and hands out copies of it, as stored snapshots for chat cards or as
 * a web page behind a token. Handlers addressed by note id begin with open(), which yields the
 * note and the caller's role, and check that role before they write; snapshots are found by share
 * id and the web page by token. The note's own shareOff flag is looked up on each request for a
 * snapshot or the page, so switching it acts at once and needs no change to the stored copies or
 * the link.
 */
#include "backend/notes/note_share_routes.h"

#include "backend/accounts/password_hash.h"
#include "backend/accounts/privacy_prefs.h"
#include "backend/groups/group_rights.h"
#include "backend/messaging/im_service.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_live_hub.h"
#include "backend/program/local_server.h"
#include "notes/delta/note_document.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace fenk::backend::note_share_routes {

namespace {

HttpReply refusal(int status, const char* why) { return HttpReply::json({{"error", why}}, status); }

// Limit for user and group rules together: 300 users and 200 groups still pass, one more is
// refused.
constexpr size_t kMaxRules = 500;
constexpr int kLogPage = 50;
constexpr int kMaxLog = 500;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// The name under which password tries are counted; waitOf, failed and succeeded must be given the
// same one.
const char* const kPublinkGuesses = "notePublink";

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
std::string s(const QString& q) { return q.toStdString(); }

// The note is a pointer to the stored record and is not owned here.
struct Opened {
    const Json* note = nullptr;
    QString role;
};

// The note with the caller's role; a missing note and one the caller may not
// open answer alike, so ids cannot be probed.
std::optional<Opened> open(LocalServer& server, const QString& id, const QString& me) {
    const Json* note = note_book::live(server, id);
    if (!note) return std::nullopt;
    const QString role = note_book::roleOf(server, *note, me);
    if (role.isEmpty()) return std::nullopt;
    return Opened{note, role};
}

bool isOwner(const Opened& o) { return o.role == QLatin1String("owner"); }

bool listHolds(const Json& list, const std::string& id) {
    for (const Json& m : list)
        if (m.is_string() && m.get_ref<const std::string&>() == id) return true;
    return false;
}

bool hasRule(const Json& rules, const std::string& id) {
    for (const Json& rule : rules)
        if (jsafe::text(rule, "id") == id) return true;
    return false;
}

// A group that is not dismissed, or null.
const Json* liveGroup(LocalServer& server, const std::string& groupID) {
    // A dismissed group gives null just as an unknown id does, so callers need only one test.
    constexpr int kDismissed = 2;
    for (const Json& g : jsafe::list(server.data, "groups"))
        if (jsafe::text(g, "groupID") == groupID) return jsafe::integer(g, "status") == kDismissed ? nullptr : &g;
    return nullptr;
}

// Whether a and b know each other: friends, in a group together, or with a
// one-to-one chat between them (the places the add flow picks people from).
bool know(LocalServer& server, const QString& a, const QString& b) {
    if (privacy_prefs::areFriends(server.data, a, b)) return true;
    for (const Json& g : jsafe::list(server.data, "groups")) {
        const Json& members = jsafe::list(g, "members");
        if (listHolds(members, a.toStdString()) && listHolds(members, b.toStdString())) return true;
    }
    // A chat between the two counts as existing once its message number 1 can be found.
    return server.relay.messageAt(ImService::singleID(a, b), 1).has_value();
}

// Every rule names a real user or a real group. A rule new to the note puts
// it in that group's documents or that person's shared list: only a member
// adds a group, and only people who know the owner and do not block them
// are added.
std::optional<HttpReply> refusedTarget(LocalServer& server, const QString& me, const Json& before,
                                         const Json& access) {
    // The first bad rule refuses the whole request. Each user must exist, but knowing the owner is
    // asked only of users not in the old rules: somebody who has since stopped being a friend does
    // not keep the owner from saving other changes.
    for (const Json& rule : jsafe::list(access, "users")) {
        const std::string id = jsafe::text(rule, "id");
        const QString user = QString::fromStdString(id);
        if (!server.accounts.byUserID(user)) return refusal(400, "no such user");
        if (hasRule(jsafe::list(before, "users"), id)) continue;
        if (group_rights::blockedEitherWay(server.data, me, user) || !know(server, me, user))
            return refusal(403, "you can only add people you know");
    }
    for (const Json& rule : jsafe::list(access, "groups")) {
        const std::string id = jsafe::text(rule, "id");
        const Json* group = liveGroup(server, id);
        // A group already on the note must still be live, but the owner may have left it since;
        // membership is asked only for a new one.
        if (hasRule(jsafe::list(before, "groups"), id)) {
            if (!group) return refusal(400, "no such group");
            continue;
        }
        if (!group) return refusal(400, "no such group");
        if (!listHolds(jsafe::list(*group, "members"), me.toStdString())) return refusal(403, "you are not in this group");
    }
    return std::nullopt;
}

// Replaces the whole rule set rather than merging into it: a rule left out of the body is gone
// afterwards. The new set is cleaned, freed of the owner and checked against the old one before
// anything is stored.
HttpReply putAccess(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const auto o = open(server, id, me);
    if (!o) return refusal(404, "no such note");
    if (!isOwner(*o)) return refusal(403, "only the owner shares a note");
    const Json body = r.json();
    const Json& wanted = jsafe::object(body, "access");
    if (jsafe::list(wanted, "users").size() + jsafe::list(wanted, "groups").size() > kMaxRules)
        return refusal(400, "too many rules");
    Json access = note_book::cleanAccess(wanted);
    // The owner needs no rule of their own.
    Json& users = access["users"];
    // erase() hands back the iterator after the removed rule, so the loop must not step on as
    // well, or it would skip one.
    for (auto it = users.begin(); it != users.end();)
        it = jsafe::text(*it, "id") == s(me) ? users.erase(it) : it + 1;
    // The old rules go through cleanAccess too, so both sides are compared in the same form.
    if (auto why = refusedTarget(server, me, note_book::cleanAccess(jsafe::object(*o->note, "access")), access))
        return *why;
    // Store first, tell after: the hub receives only the note's id, so the new rules must already
    // be in place when it is called.
    server.store.edit("notes", s(id))["access"] = access;
    NoteLiveHub::of(server)->accessChanged(id);
    return HttpReply::json({{"access", access}});
}

// Only the flag changes. Snapshots and the public link stay stored, so switching sharing on again
// makes those that are still valid work once more.
HttpReply putSharing(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const auto o = open(server, id, me);
    if (!o) return refusal(404, "no such note");
    if (!isOwner(*o)) return refusal(403, "only the owner switches sharing");
    const Json body = r.json();  // held: member() hands back a reference into it
    const Json& off = jsafe::member(body, "off");
    if (!off.is_boolean()) return refusal(400, "off must be true or false");
    server.store.edit("notes", s(id))["shareOff"] = off.get<bool>();
    return HttpReply::json({{"shareOff", off.get<bool>()}});
}

// Each snapshot is a whole copy of the note: a note keeps its newest
// kMaxSharesPerNote and at most kMaxShareBytes of them; older cards then
// read as no longer available.
constexpr size_t kMaxSharesPerNote = 20;
// Measured on the stored delta text alone; title, thumb and preview are not counted.
constexpr size_t kMaxShareBytes = 16 * 1024 * 1024;

// Gathers this note's snapshots into a list of their own first and erases afterwards, as erasing
// inside the walk over the JSON object would invalidate its iterator.
void pruneShares(LocalServer& server, const QString& noteID, const std::string& newest) {
    Json& all = server.data["noteShares"];
    if (!all.is_object()) return;
    struct Kept {
        std::string id;
        qint64 at;
        size_t bytes;
    };
    std::vector<Kept> mine;
    for (auto it = all.begin(); it != all.end(); ++it)
        if (jsafe::text(it.value(), "note") == s(noteID))
            mine.push_back({it.key(), jsafe::integer(it.value(), "at"), jsafe::text(it.value(), "delta").size()});
    // The new snapshot is put first by its id, not by its time: with two made in the same
    // millisecond, or a clock set back, time alone could place it further down and let it be
    // erased.
    std::sort(mine.begin(), mine.end(), [&newest](const Kept& a, const Kept& b) {
        if ((a.id == newest) != (b.id == newest)) return a.id == newest;
        return a.at > b.at;
    });
    size_t bytes = 0;
    for (size_t i = 0; i < mine.size(); ++i) {
        // Erased snapshots still count towards the sum, so once the limit is passed everything
        // older goes too. With 10, 8 and 1 MB, newest first, the sums are 10, 18 and 19: both
        // older ones are erased, although 10 and 1 would have fitted.
        bytes += mine[i].bytes;
        // The newest snapshot always stays: it is the one just made.
        if (i == 0 || (i < kMaxSharesPerNote && bytes <= kMaxShareBytes)) continue;
        all.erase(mine[i].id);
        // The erase above works on server.data directly and not through store.edit, so the store
        // has to be told which key changed.
        server.store.touch("noteShares", mine[i].id);
    }
}

// Freezes the note as it is now: later edits do not reach the snapshot. The reply carries what a
// card shows, while the content is fetched by share id through readShare.
HttpReply shareNote(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const auto o = open(server, id, me);
    if (!o) return refusal(404, "no such note");
    if (!note_book::mayEdit(o->role)) return refusal(403, "only the owner and editors send a note");
    if (jsafe::flag(*o->note, "shareOff")) return refusal(403, "sharing of this note is switched off");
    const QString shareID = note_book::randomHex(16);
    const Json summary = note_book::summaryFor(server, *o->note, o->role);
    // "by" is the sender, who may be an editor, while "owner" comes from the note. "note" leads
    // back to the original, which both pruneShares and readShare rely on.
    const Json share = {{"id", s(shareID)},
                        {"note", s(id)},
                        {"owner", jsafe::text(*o->note, "owner")},
                        {"by", s(me)},
                        {"at", nowMs()},
                        {"title", jsafe::text(*o->note, "title")},
                        {"delta", note_book::documentText(server, *o->note)},
                        {"thumb", jsafe::text(*o->note, "thumb")},
                        {"preview", jsafe::text(summary, "preview")}};
    // Must come before pruning, which finds the new snapshot among the stored ones and ranks it
    // first.
    server.store.edit("noteShares", s(shareID)) = share;
    pruneShares(server, id, s(shareID));
    return HttpReply::json({{"shareID", s(shareID)},
                            {"title", share["title"]},
                            {"preview", share["preview"]},
                            {"thumb", share["thumb"]}});
}

// Goes by the share's id and does not look at the caller's role on the note, so the receiver of a
// card needs no access rule.
HttpReply readShare(LocalServer& server, const HttpRequest& r, const QString&) {
    const Json& share = jsafe::member(jsafe::member(server.data, "noteShares"), s(r.params.value("id")));
    if (!share.is_object()) return refusal(404, "no such share");
    // Switching sharing off (or deleting the note) ends its copies at once.
    const Json* note = note_book::live(server, QString::fromStdString(jsafe::text(share, "note")));
    if (!note || jsafe::flag(*note, "shareOff")) return refusal(404, "this copy is no longer available");
    Json out = Json::object();
    // Only these fields leave the server; the note's id and the sender stay behind.
    for (const char* key : {"id", "owner", "at", "title", "delta", "thumb"}) out[key] = jsafe::member(share, key);
    return HttpReply::json(out);
}

// Repeats of one user and kind within an hour merge into one entry.
void logOpen(LocalServer& server, const QString& noteID, const QString& user, const char* kind) {
    // The list is kept newest first, and only its front entry can take a repeat: openings by A, B
    // and A again make three entries even within one minute.
    Json& log = server.store.edit("noteLog", s(noteID));
    if (!log.is_object()) log = Json::object();
    Json& items = log["items"];
    if (!items.is_array()) items = Json::array();
    const qint64 now = nowMs();
    if (!items.empty()) {
        Json& last = items.front();
        if (jsafe::text(last, "user") == s(user) && jsafe::text(last, "kind") == kind &&
            now - jsafe::integer(last, "at") < 3600 * 1000) {
            // The hour runs from the latest opening, not the first, because "at" moves along.
            // Openings at 10:00, 10:50 and 11:40 end as one entry with n 3 and the time 11:40.
            last["n"] = jsafe::integer(last, "n", 1) + 1;
            last["at"] = now;
            return;
        }
    }
    // Inserting at the front keeps the order that the merge above, the cut below and the paging in
    // readLog depend on; the cut then drops the oldest.
    items.insert(items.begin(), Json{{"user", s(user)}, {"kind", kind}, {"at", now}, {"n", 1}});
    if (items.size() > size_t(kMaxLog)) items.erase(items.begin() + kMaxLog, items.end());
}

HttpReply readLog(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const auto o = open(server, id, me);
    if (!o) return refusal(404, "no such note");
    // The owner and the editors read it; readers do not.
    if (!note_book::mayEdit(o->role)) return refusal(403, "only the owner and editors read the log");
    bool ok = false;
    // A missing or unreadable offset converts to 0 and a negative one is raised to 0. Offset 50
    // gives entries 50 to 99; one past the end gives an empty list.
    const int offset = std::max(0, r.queryValue("offset").toInt(&ok));
    const Json& items = jsafe::list(jsafe::member(jsafe::member(server.data, "noteLog"), s(id)), "items");
    Json page = Json::array();
    for (size_t i = size_t(offset); i < items.size() && page.size() < size_t(kLogPage); ++i) page.push_back(items[i]);
    return HttpReply::json({{"items", std::move(page)}});
}

// ---- The public link ----

Json& publinkOf(LocalServer& server, const QString& noteID) {
    // For writing only: it opens the record through the store and fills in the defaults if there
    // is none. Code that merely reads, like getPublink, looks into server.data instead and so
    // creates nothing.
    Json& link = server.store.edit("notePublinks", s(noteID));
    if (!link.is_object()) link = Json{{"on", false}, {"token", ""}, {"showAuthor", true}, {"views", 0}};
    return link;
}

const Json* publinkByToken(LocalServer& server, const QString& token, QString* noteID) {
    // Besides sparing the search, the length test keeps an empty token from matching a link that
    // was never switched on, whose stored token is empty as well.
    if (token.size() != 32) return nullptr;
    for (const auto& [id, link] : jsafe::object(server.data, "notePublinks").items())
        if (jsafe::text(link, "token") == s(token)) {
            *noteID = QString::fromStdString(id);
            return &link;
        }
    return nullptr;
}

QString publicUrl(LocalServer& server, const std::string& token) {
    return server.http.origin().toString() + QStringLiteral("/n/") + QString::fromStdString(token);
}

// Also works for a note without a link record: the fields then fall back to off, no password,
// author shown and no views. "on" is the owner's switch alone and stays true after the expiry time
// has passed; publicPage compares the time itself.
Json publinkState(LocalServer& server, const Json& note, const Json& link, const QString& role) {
    const bool on = jsafe::flag(link, "on");
    const bool shareOff = jsafe::flag(note, "shareOff");
    // 0 stands for no expiry and is reported as null.
    const qint64 expires = jsafe::integer(link, "expiresAt");
    // While sharing is off nobody copies the address, the owner included.
    return {{"on", on},
            {"url", on && !shareOff ? s(publicUrl(server, jsafe::text(link, "token"))) : ""},
            {"expiresAt", expires > 0 ? Json(expires) : Json()},
            {"hasPassword", !jsafe::text(link, "salt").empty()},
            {"showAuthor", jsafe::flag(link, "showAuthor", true)},
            {"views", jsafe::integer(link, "views")},
            {"canManage", role == QLatin1String("owner")},
            {"shareOff", shareOff}};
}

// Any role may see the state; canManage tells the client whether the caller may change it.
HttpReply getPublink(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const auto o = open(server, id, me);
    if (!o) return refusal(404, "no such note");
    const Json& link = jsafe::member(jsafe::member(server.data, "notePublinks"), s(id));
    return HttpReply::json(publinkState(server, *o->note, link, o->role));
}

// Everything in the body is checked before publinkOf is called, so a refused request neither
// creates a record nor leaves a half-changed one. Only "on" is required; the other fields keep
// their stored value when left out.
HttpReply putPublink(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const auto o = open(server, id, me);
    if (!o) return refusal(404, "no such note");
    if (!isOwner(*o)) return refusal(403, "only the owner sets the public link");
    if (jsafe::flag(*o->note, "shareOff")) return refusal(403, "sharing of this note is switched off");
    const Json body = r.json();
    const Json& on = jsafe::member(body, "on");
    if (!on.is_boolean()) return refusal(400, "on must be true or false");
    const Json& expiry = jsafe::member(body, "expiry");
    // Three meanings: -1 keeps the stored value, 0 clears the expiry, and anything above is a time
    // in milliseconds. "7d" gives now plus 604,800,000.
    qint64 expiresAt = -1;  // unchanged
    if (expiry.is_string()) {
        const std::string e = expiry.get<std::string>();
        if (e == "never") expiresAt = 0;
        else if (e == "1d") expiresAt = nowMs() + kDayMs;
        else if (e == "7d") expiresAt = nowMs() + 7 * kDayMs;
        else if (e == "30d") expiresAt = nowMs() + 30 * kDayMs;
        else return refusal(400, "expiry is never, 1d, 7d or 30d");
    }
    const Json& password = jsafe::member(body, "password");
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4,8}$"));
    // An empty string skips the digit test because it asks for the password's removal. Spaces
    // alone do not: they trim to nothing and fail the pattern.
    if (password.is_string() && !password.get<std::string>().empty() &&
        !digits.match(QString::fromStdString(password.get<std::string>()).trimmed()).hasMatch())
        return refusal(400, "the password is 4 to 8 digits");
    Json& link = publinkOf(server, id);
    link["on"] = on.get<bool>();
    // A token is made only the first time, so switching off and on again keeps the address already
    // handed out.
    if (on.get<bool>() && jsafe::text(link, "token").empty()) link["token"] = s(note_book::randomHex(16));
    if (expiresAt >= 0) link["expiresAt"] = expiresAt;
    // Salt and hash are written and removed together: publicPage takes the presence of a salt as
    // the sign that a password is set, and then needs the hash.
    if (password.is_string()) {
        const QString pw = QString::fromStdString(password.get<std::string>()).trimmed();
        if (pw.isEmpty()) {
            link.erase("salt");
            link.erase("hash");
        } else {
            // The password itself is not kept. Its salt and hash are raw bytes, hence the base64
            // form for JSON.
            const PasswordHash h = PasswordHash::make(pw.toUtf8());
            link["salt"] = h.salt.toBase64().toStdString();
            link["hash"] = h.hash.toBase64().toStdString();
        }
    }
    if (jsafe::member(body, "showAuthor").is_boolean()) link["showAuthor"] = jsafe::flag(body, "showAuthor");
    return HttpReply::json(publinkState(server, *o->note, link, o->role));
}

HttpReply regeneratePublink(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const auto o = open(server, id, me);
    if (!o) return refusal(404, "no such note");
    if (!isOwner(*o)) return refusal(403, "only the owner sets the public link");
    if (jsafe::flag(*o->note, "shareOff")) return refusal(403, "sharing of this note is switched off");
    // Only the token is replaced; the switch, expiry, password and view count carry over.
    // publinkByToken compares with the stored token, so the old one finds nothing.
    Json& link = publinkOf(server, id);
    // A new token: the old address stops working at once.
    link["token"] = s(note_book::randomHex(16));
    return HttpReply::json(publinkState(server, *o->note, link, o->role));
}

QByteArray escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

// Puts title and body in as they are, so callers must escape any user text first. The policy lets
// the page load nothing and run no scripts, with inline styles as the exception; it does not hold
// back the password form, since form targets do not fall under default-src.
HttpReply page(int status, const QByteArray& title, const QByteArray& body) {
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                      "</title></head><body>" + body + "</body></html>";
    return HttpReply::text(html, status, "text/html; charset=utf-8")
        .header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'")
        .header("X-Content-Type-Options", "nosniff");
}

// The token is escaped but the message is not: pass fixed text only. The form posts back to the
// address of the page itself.
QByteArray passwordForm(const QString& token, const char* why) {
    return QByteArray("<form method=\"post\" action=\"/n/") + escaped(token) +
           "\"><p>" + why + "</p><input name=\"pw\" type=\"password\" inputmode=\"numeric\">"
           "<button type=\"submit\">OK</button></form>";
}

// Serves a visitor without an account, in a fixed order: is the link alive, is the password right,
// then count and log, then build the page. Visits that stop at the password are therefore neither
// counted nor logged. No session is kept, so each new GET of a protected link brings the form
// again.
HttpReply publicPage(LocalServer& server, const HttpRequest& r) {
    const QString token = r.params.value("token");
    QString noteID;
    const Json* link = publinkByToken(server, token, &noteID);
    const Json* note = link ? note_book::live(server, noteID) : nullptr;
    const qint64 expires = link ? jsafe::integer(*link, "expiresAt") : 0;
    // All reasons for a dead link share one answer, so a visitor cannot tell an expired link from
    // one that never existed.
    if (!link || !note || !jsafe::flag(*link, "on") || jsafe::flag(*note, "shareOff") ||
        (expires > 0 && expires <= nowMs()))
        return page(404, "Not found", "<p>This link does not work (any more).</p>");
    if (!jsafe::text(*link, "salt").empty()) {
        // Tries are counted per link and per address: a wrong run locks
        // this address out of this link for a while.
        const QString who = token + QLatin1Char('@') + r.client;
        // Asked before the form is shown and before a password is compared, so during the wait
        // even the right one is not tried.
        if (const qint64 wait = server.guesses.waitOf(kPublinkGuesses, who); wait > 0)
            return page(429, "Wait", "<p>Too many wrong passwords. Try again later.</p>");
        if (r.method != "POST") return page(401, "Password", passwordForm(token, "This note needs a password."));
        // Forms send a space as "+", which QUrlQuery leaves alone. The swap has to come before
        // decoding, otherwise a real plus, sent as %2B, would turn into a space too.
        const QString pw = QUrlQuery(QString::fromUtf8(r.body).replace(QLatin1Char('+'), QLatin1Char(' ')))
                               .queryItemValue(QStringLiteral("pw"), QUrl::FullyDecoded)
                               .trimmed();
        PasswordHash h;
        h.salt = QByteArray::fromBase64(QByteArray::fromStdString(jsafe::text(*link, "salt")));
        h.hash = QByteArray::fromBase64(QByteArray::fromStdString(jsafe::text(*link, "hash")));
        if (!h.matches(pw.toUtf8())) {
            server.guesses.failed(kPublinkGuesses, who);
            return page(401, "Password", passwordForm(token, "Wrong password."));
        }
        server.guesses.succeeded(kPublinkGuesses, who);
    }
    // Reopened through the store because link is a read-only pointer, and the new count has to be
    // written.
    Json& stored = publinkOf(server, noteID);
    stored["views"] = jsafe::integer(stored, "views") + 1;
    // Visitors are logged without a user, so openings by different people merge as well: five in a
    // row within the hour make one "public" entry with n 5.
    logOpen(server, noteID, {}, "public");
    const QString title = QString::fromStdString(jsafe::text(*note, "title"));
    // Taken from the current document, so unlike a snapshot the page follows later edits.
    const QString text = notes::documentPlainText(note_book::document(server, noteID));
    QByteArray body = "<h1>" + escaped(title.isEmpty() ? QStringLiteral("Untitled") : title) + "</h1>";
    if (jsafe::flag(stored, "showAuthor", true)) {
        // If the owner's account cannot be found, the line with the name is simply left out.
        const auto* account = server.accounts.byUserID(QString::fromStdString(jsafe::text(*note, "owner")));
        if (account) body += "<p><i>" + escaped(account->nickname) + "</i></p>";
    }
    for (const QString& line : text.split(QLatin1Char('\n'))) body += "<p>" + escaped(line) + "</p>";
    return page(200, escaped(title), body);
}

}  // namespace

// The owner is not filtered out here; the caller decides which openings are worth an entry.
void logView(LocalServer& server, const QString& noteID, const QString& user, bool edit) {
    logOpen(server, noteID, user, edit ? "edit" : "view");
}

void install(LocalServer& server) {
    LocalServer* sv = &server;
    // Adapts handlers of the form (server, request, user) to addAuthed. The stored lambdas hold a
    // plain pointer to the server, so it must outlive its routes.
    auto add = [sv](const char* method, const char* path, auto fn) {
        sv->addAuthed(method, QString::fromLatin1(path),
                      [sv, fn](const HttpRequest& r, const QString& me) { return fn(*sv, r, me); });
    };
    add("PUT", "/biz/notes/{id}/access", putAccess);
    add("PUT", "/biz/notes/{id}/sharing", putSharing);
    add("POST", "/biz/notes/{id}/share", shareNote);
    add("GET", "/biz/note-shares/{id}", readShare);
    add("GET", "/biz/notes/{id}/log", readLog);
    add("GET", "/biz/notes/{id}/publink", getPublink);
    add("PUT", "/biz/notes/{id}/publink", putPublink);
    add("POST", "/biz/notes/{id}/publink/regenerate", regeneratePublink);
    // Registered on the HTTP routes directly and not through addAuthed, as visitors have no
    // account. Both methods lead to the same handler: GET shows the page or the form, POST brings
    // the password.
    for (const char* method : {"GET", "POST"})
        server.http.routes().add(method, QStringLiteral("/n/{token}"),
                                 [sv](const HttpRequest& r) { return publicPage(*sv, r); });
}

}  // namespace fenk::backend::note_share_routes

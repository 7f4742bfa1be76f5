/*
 * Turns the JSON records of friends, blocked users and friend requests into what the contacts
 * screens show, and puts them in order. Friend records go through one helper that only points at
 * the wanted members, and the id, name and face are all read through those pointers. The record
 * must therefore stay alive and unchanged while the helper, or the UTF-8 views made from it, are
 * in use. Loading gathers pages until a short one arrives and does not sort; the caller sorts
 * afterwards.
 */
#include "ui/contacts/contacts_rules.h"

#include "api/reply_reader.h"
#include "imsdk/friendship_manager.h"
#include "util/text/text_util.h"

#include <algorithm>
#include <optional>

namespace fenk::contacts_tab {

namespace {

// The members the friend's name and id come from, found in one walk over the
// record (a contacts list reads them for every friend of a long list).
struct FriendFields {
    // Null means the record lacks the key. A key that holds a JSON null gives a non-null pointer
    // to a null value, so the readers below test for both.
    const Json* userID = nullptr;
    const Json* friendUserID = nullptr;
    const Json* remark = nullptr;
    const Json* nickname = nullptr;
    const Json* faceURL = nullptr;

    explicit FriendFields(const Json& f) {
        if (!f.is_object()) return;
        // A record names each key once; the first one counts as find() would.
        const auto take = [](const Json*& slot, const Json& value) {
            if (!slot) slot = &value;
        };
        for (auto it = f.begin(); it != f.end(); ++it) {
            const std::string& key = it.key();
            // The length picks the few names a key can equal, so other keys cost no text
            // comparison. A new field has to go under the case of its own length, as "nickname"
            // does under 8.
            switch (key.size()) {
                case 6:
                    if (key == "userID") take(userID, *it);
                    else if (key == "remark") take(remark, *it);
                    break;
                case 7:
                    if (key == "faceURL") take(faceURL, *it);
                    break;
                case 8:
                    if (key == "nickname") take(nickname, *it);
                    break;
                case 12:
                    if (key == "friendUserID") take(friendUserID, *it);
                    break;
                default: break;
            }
        }
    }

    QString id() const {
        for (const Json* v : {userID, friendUserID})
            if (v && v->is_string() && !v->get_ref<const std::string&>().empty())
                return QString::fromStdString(v->get_ref<const std::string&>());
        return {};
    }

    // A member that is not a text is shown as its JSON, so a remark of 5 gives "5". An empty
    // nickname still counts: with remark "", nickname "" and userID "u1" the name is "", not "u1".
    QString name() const {
        const auto text = [](const Json* v) -> std::optional<QString> {
            if (!v || v->is_null()) return std::nullopt;
            return v->is_string() ? QString::fromStdString(v->get_ref<const std::string&>())
                                  : QString::fromStdString(v->dump());
        };
        // An empty remark is common: it is skipped without making a text of it.
        const bool emptyRemark = remark && remark->is_string() && remark->get_ref<const std::string&>().empty();
        if (!emptyRemark)
            if (auto r = text(remark); r && !r->isEmpty()) return std::move(*r);
        if (auto n = text(nickname)) return std::move(*n);
        return id();
    }

    // The views point into the strings of the record itself, so they dangle once it is changed,
    // moved or destroyed.
    std::optional<FriendShownUtf8> utf8() const {
        const auto textOf = [](const Json* v) -> std::string_view {
            return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
        };
        FriendShownUtf8 shown;
        for (const Json* v : {userID, friendUserID})
            if (!textOf(v).empty()) {
                shown.userID = textOf(v);
                break;
            }
        shown.faceURL = textOf(faceURL);
        // The name by the rules of name(): remark, nickname, the id.
        if (remark && !remark->is_null() && !(remark->is_string() && textOf(remark).empty())) {
            // The JSON form of a number or object would be a new string that no view could keep
            // alive, so the caller has to take the QString way through name().
            if (!remark->is_string()) return std::nullopt;
            shown.name = textOf(remark);
        } else if (nickname && !nickname->is_null()) {
            if (!nickname->is_string()) return std::nullopt;
            shown.name = textOf(nickname);
        } else {
            shown.name = shown.userID;
        }
        return shown;
    }

    QString face() const {
        return faceURL && faceURL->is_string() ? QString::fromStdString(faceURL->get_ref<const std::string&>())
                                               : QString();
    }
};

}  // namespace

QString friendUserID(const Json& f) {
    return FriendFields(f).id();
}

QString friendName(const Json& f) {
    return FriendFields(f).name();
}

std::optional<FriendShownUtf8> friendShownUtf8(const Json& f) {
    return FriendFields(f).utf8();
}

FriendShown friendShown(const Json& f) {
    const FriendFields fields(f);
    FriendShown shown;
    shown.userID = fields.id();
    shown.name = fields.name();
    shown.faceURL = fields.face();
    return shown;
}

// Letter and name are worked out once per friend rather than in each comparison. The records are
// moved out and back, so none is copied.
void sortFriends(std::vector<Json>& friends) {
    struct Keyed {
        QString letter, name;
        Json record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(friends.size());
    for (auto& f : friends) {
        QString name = friendName(f);
        // Braced values are evaluated left to right, so the letter is taken from name before name
        // is moved away. The record goes last, after friendName has read it.
        keyed.push_back({text_util::initialLetter(name), std::move(name), std::move(f)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.letter == b.letter) return a.name < b.name;
        // "#" comes before "A" in character order, so it needs its own rule. Two "#" entries were
        // settled by name above, which keeps the order consistent for the sort.
        if (a.letter == "#") return false;
        if (b.letter == "#") return true;
        return a.letter < b.letter;
    });
    friends.clear();
    for (auto& k : keyed) friends.push_back(std::move(k.record));
}

// The manager is used by reference across the awaits and must outlive the task. If a page fails,
// the exception goes to the caller and the pages gathered so far are dropped.
QCoro::Task<std::vector<Json>> loadFriends(imsdk::FriendshipManager& manager) {
    std::vector<Json> all;
    for (int offset = 0;; offset += kFriendsPerPage) {
        auto fetching = manager.getFriendListPage(offset, kFriendsPerPage, true);
        const Json page = co_await std::move(fetching);
        int n = 0;
        if (page.is_array())
            for (const auto& f : page) {
                // Entries that are not objects count too, or one of them in a full page would end
                // the loading early.
                ++n;
                if (f.is_object()) all.push_back(f);
            }
        // With exactly 1000 friends two full pages arrive, and a third request at offset 1000
        // returns 0 entries and ends the loop. A reply that is not an array also counts as 0.
        if (n < kFriendsPerPage) break;
    }
    co_return all;
}

QString blockedUserID(const Json& entry) {
    if (!entry.is_object()) return {};
    for (const char* key : {"blockUserID", "userID"}) {
        auto it = entry.find(key);
        if (it != entry.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return QString::fromStdString(it->get_ref<const std::string&>());
    }
    return {};
}

bool blacklistHas(const Json& blacklist, const QString& userID) {
    // blockedUserID gives "" for an entry without an id, so an empty userID would match such an
    // entry if it were let through.
    if (!blacklist.is_array() || userID.isEmpty()) return false;
    return std::any_of(blacklist.begin(), blacklist.end(),
                       [&](const Json& e) { return blockedUserID(e) == userID; });
}

void sortRequests(std::vector<Json>& requests) {
    const auto timeOf = [](const Json& r) -> qint64 {
        return api::integer(r, "createTime");
    };
    // Comparing with > puts the largest time first; requests with equal times keep the order they
    // came in.
    std::stable_sort(requests.begin(), requests.end(),
                     [&](const Json& a, const Json& b) { return timeOf(a) > timeOf(b); });
}

QString buttonBadge(int count) {
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

}  // namespace fenk::contacts_tab

#include "ui/contacts/contacts_rules.h"

#include "api/reply_reader.h"
#include "imsdk/friendship_manager.h"
#include "util/text/text_util.h"

#include <algorithm>

namespace fenk::contacts_tab {

QString friendUserID(const Json& f) {
    if (!f.is_object()) return {};
    for (const char* key : {"userID", "friendUserID"}) {
        const auto it = f.find(key);
        if (it != f.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return QString::fromStdString(it->get_ref<const std::string&>());
    }
    return {};
}

QString friendName(const Json& f) {
    if (!f.is_object()) return {};
    const auto text = [&](const char* key) -> std::optional<QString> {
        auto it = f.find(key);
        if (it == f.end() || it->is_null()) return std::nullopt;
        return it->is_string() ? QString::fromStdString(it->get_ref<const std::string&>())
                               : QString::fromStdString(it->dump());
    };
    if (auto remark = text("remark"); remark && !remark->isEmpty()) return *remark;
    if (auto nickname = text("nickname")) return *nickname;
    return friendUserID(f);
}

void sortFriends(std::vector<Json>& friends) {
    struct Keyed {
        QString letter, name;
        Json record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(friends.size());
    for (auto& f : friends) {
        QString name = friendName(f);
        keyed.push_back({text_util::initialLetter(name), std::move(name), std::move(f)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.letter == b.letter) return a.name < b.name;
        if (a.letter == "#") return false;
        if (b.letter == "#") return true;
        return a.letter < b.letter;
    });
    friends.clear();
    for (auto& k : keyed) friends.push_back(std::move(k.record));
}

QCoro::Task<std::vector<Json>> loadFriends(imsdk::FriendshipManager& manager) {
    std::vector<Json> all;
    for (int offset = 0;; offset += kFriendsPerPage) {
        auto fetching = manager.getFriendListPage(offset, kFriendsPerPage, true);
        const Json page = co_await std::move(fetching);
        int n = 0;
        if (page.is_array())
            for (const auto& f : page) {
                ++n;
                if (f.is_object()) all.push_back(f);
            }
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
    if (!blacklist.is_array() || userID.isEmpty()) return false;
    return std::any_of(blacklist.begin(), blacklist.end(),
                       [&](const Json& e) { return blockedUserID(e) == userID; });
}

void sortRequests(std::vector<Json>& requests) {
    const auto timeOf = [](const Json& r) -> qint64 {
        return api::integer(r, "createTime");
    };
    std::stable_sort(requests.begin(), requests.end(),
                     [&](const Json& a, const Json& b) { return timeOf(a) > timeOf(b); });
}

QString buttonBadge(int count) {
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

}  // namespace fenk::contacts_tab

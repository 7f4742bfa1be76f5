#include "backend/messaging/friend_index.h"

#include <QHash>
#include <QSet>

namespace fenk::backend::friend_index {

namespace {

struct FriendPairsIndex {
    const void* storage = nullptr;
    std::size_t size = 0;
    Json first, last;  // a replaced list of the same length differs at its ends
    QHash<QString, QStringList> friends;
    QSet<QPair<QString, QString>> pairs;
};

const Json& friendPairsOf(const Json& data) {
    static const Json none = Json::array();
    const auto it = data.find("friends");
    return it != data.end() && it->is_array() ? *it : none;
}

const FriendPairsIndex& friendPairsIndexOf(const Json& data) {
    // One loop thread reads it; the tests' in-process servers each pass their own data.
    thread_local FriendPairsIndex index;
    const Json& all = friendPairsOf(data);
    const void* storage = all.get_ptr<const Json::array_t*>();
    const bool same = index.storage == storage && index.size == all.size() &&
                      (all.empty() || (index.first == all.front() && index.last == all.back()));
    if (same) return index;
    index = FriendPairsIndex{};
    index.storage = storage;
    index.size = all.size();
    if (!all.empty()) {
        index.first = all.front();
        index.last = all.back();
    }
    for (const Json& p : all) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string()) continue;
        const QString x = QString::fromStdString(p[0].get<std::string>()),
                      y = QString::fromStdString(p[1].get<std::string>());
        if (index.pairs.contains({x, y})) continue;
        index.pairs.insert({x, y});
        index.pairs.insert({y, x});
        index.friends[x] << y;
        if (x != y) index.friends[y] << x;
    }
    return index;
}

}  // namespace

bool areFriends(const Json& data, const QString& a, const QString& b) {
    return friendPairsIndexOf(data).pairs.contains({a, b});
}

QStringList friendsOf(const Json& data, const QString& user) {
    return friendPairsIndexOf(data).friends.value(user);
}

}  // namespace fenk::backend::friend_index

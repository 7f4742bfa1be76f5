#include "backend/messaging/friend_index.h"

#include <QHash>
#include <QSet>

namespace fenk::backend::friend_index {

namespace {

// Each user's friends only: a second table of every pair both ways cost
// more than the lists (200,000 pairs: 25 MB), and a user has few friends to
// look through. The ids are shared between the lists (one string per user).
struct FriendPairsIndex {
    const void* storage = nullptr;
    std::size_t size = 0;
    Json first, last;  // a replaced list of the same length differs at its ends
    QHash<QString, QStringList> friends;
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
    // The user's key in friends is the one copy of their id.
    const auto idOf = [&](const std::string& id) {
        const QString text = QString::fromStdString(id);
        const auto it = index.friends.constFind(text);
        return it != index.friends.constEnd() ? it.key() : index.friends.insert(text, {}).key();
    };
    for (const Json& p : all) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string()) continue;
        const QString x = idOf(p[0].get_ref<const std::string&>()), y = idOf(p[1].get_ref<const std::string&>());
        QStringList& ofX = index.friends[x];
        if (ofX.contains(y)) continue;
        ofX << y;
        if (x != y) index.friends[y] << x;
    }
    for (auto it = index.friends.begin(); it != index.friends.end();) {
        if (it->isEmpty()) {
            it = index.friends.erase(it);
            continue;
        }
        it->squeeze();
        ++it;
    }
    return index;
}

}  // namespace

bool areFriends(const Json& data, const QString& a, const QString& b) {
    const auto& friends = friendPairsIndexOf(data).friends;
    const auto it = friends.constFind(a);
    return it != friends.constEnd() && it->contains(b);
}

QStringList friendsOf(const Json& data, const QString& user) {
    return friendPairsIndexOf(data).friends.value(user);
}

}  // namespace fenk::backend::friend_index

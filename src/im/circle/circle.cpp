/*
 * Holds a user's circle groups, syncs them with the back end, and separates the chats of the
 * circle from the ordinary chat list. CircleStore shows the cached groups first and then the
 * server's; a write waits for its turn at writes_, sends its change, and stores the list found in
 * the reply. generation_ rises on a change of user and on reset(), so replies to earlier requests
 * are dropped. The free functions at the end filter conversations and count unread messages with
 * the test built by usChatTest().
 */
#include "im/circle/circle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "api/reply_reader.h"
#include "engine/clock.h"
#include "services/i18n.h"
#include "services/preferences.h"

#include <QPointer>

namespace fenk::circle {

QString CircleGroup::label() const {
    return name.isEmpty() ? i18n::t("us.defaultGroup") : name;
}

Json CircleGroup::toJson() const {
    Json list = Json::array();
    for (const QString& c : chats) list.push_back(sstr(c));
    return {{"id", sstr(id)}, {"name", sstr(name)}, {"chats", std::move(list)}};
}

// Milliseconds times 1000 in base 36 behind a g: a clock at 1 ms gives 1000, written rs, so the id
// is grs.
QString newGroupID() {
    return QStringLiteral("g") + QString::number(Clock::I().nowMs() * 1000, 36);
}

// Reads the server's reply and the cached copy alike, as store() writes the same shape. Entries
// without an id are dropped; an empty name is kept and shown through label().
QList<CircleGroup> parseCircle(const Json& value) {
    QList<CircleGroup> out;
    const Json& groups = api::member(value, "groups");
    if (!groups.is_array()) return out;
    for (const Json& g : groups) {
        if (!g.is_object()) continue;
        CircleGroup group{api::str(g, "id"), api::str(g, "name"), {}};
        if (group.id.isEmpty()) continue;
        for (const Json& c : api::list(g, "chats"))
            if (c.is_string() && !c.get<std::string>().empty()) group.chats << QString::fromStdString(c.get<std::string>());
        out << group;
    }
    return out;
}

CircleStore::CircleStore(CircleApi api, Preferences& prefs, QObject* parent)
    : QObject(parent), api_(std::move(api)), prefs_(prefs) {}

// The cached copy in the preferences is left for the next load(). The new generation makes load()
// and the writes ignore replies still on their way.
void CircleStore::reset() {
    user_.reset();
    ++generation_;
    groups.set({});
}

void CircleStore::store(const QList<CircleGroup>& list) {
    groups.set(list);
    // Without a user there is no key to cache under, so the list is just published.
    if (!user_) return;
    Json body = Json::object();
    Json items = Json::array();
    for (const CircleGroup& g : list) items.push_back(g.toJson());
    body["groups"] = std::move(items);
    prefs_.setString(QStringLiteral("circle.") + *user_, QString::fromStdString(body.dump()));
}

QCoro::Task<> CircleStore::load(QString userID) {
    if (userID.isEmpty()) co_return;
    // Only a different user replaces the shown groups at once and starts a new generation; loading
    // the same one again keeps the list until the reply arrives.
    if (user_ != userID) {
        user_ = userID;
        ++generation_;
        QList<CircleGroup> cached;
        try {
            cached = parseCircle(Json::parse(prefs_.getString(QStringLiteral("circle.") + userID).toStdString()));
        } catch (...) {
        }
        groups.set(cached);
    }
    if (!api_.get) co_return;
    QPointer<CircleStore> self(this);
    const quint64 generation = generation_;
    try {
        auto asking = api_.get();
        const Json reply = co_await std::move(asking);
        // The user may have changed during the request; storing now would write one user's groups
        // under another's key. A failed request leaves the list as it is.
        if (!self || generation != generation_ || user_ != userID) co_return;
        store(parseCircle(reply));
    } catch (...) {
    }
}

QCoro::Task<> CircleStore::save(std::function<QList<CircleGroup>(QList<CircleGroup>)> change) {
    QPointer<CircleStore> self(this);
    SerialGate::Turn turn = co_await writes_.enter();
    if (!self) co_return;
    const quint64 generation = generation_;
    QList<Json> body;
    // change runs after the turn is granted, on the list left by the write before, so two quick
    // edits build on each other. It gets a copy, and groups stays as it was if the request throws,
    // which the caller sees.
    for (const CircleGroup& g : change(groups.get())) body << g.toJson();
    auto sending = api_.put(std::move(body));
    const Json reply = co_await std::move(sending);
    if (self && generation == generation_) store(parseCircle(reply));
}

QCoro::Task<QString> CircleStore::addGroup(QString name) {
    const QString id = newGroupID();
    auto saving = save([id, name](QList<CircleGroup> list) {
        list << CircleGroup{id, name, {}};
        return list;
    });
    // A failed save throws here, so the id is returned only after the save went through.
    co_await std::move(saving);
    co_return id;
}

QCoro::Task<> CircleStore::deleteGroup(QString id) {
    auto saving = save([id](QList<CircleGroup> list) {
        list.removeIf([&](const CircleGroup& g) { return g.id == id; });
        return list;
    });
    co_await std::move(saving);
}

QCoro::Task<> CircleStore::rename(QString id, QString name) {
    auto saving = save([id, name](QList<CircleGroup> list) {
        for (CircleGroup& g : list)
            if (g.id == id) g.name = name;
        return list;
    });
    co_await std::move(saving);
}

QCoro::Task<> CircleStore::moveIn(QString conversationID, std::optional<QString> group, QString name) {
    QPointer<CircleStore> self(this);
    SerialGate::Turn turn = co_await writes_.enter();
    if (!self) co_return;
    const quint64 generation = generation_;
    // Chosen after the turn, as an earlier write may have changed the groups: with a and b present
    // and no group given it is a, with no groups at all main.
    const QString target = group ? *group : (groups.get().isEmpty() ? QStringLiteral("main") : groups.get().front().id);
    auto sending = api_.moveIn(conversationID, target, name);
    const Json reply = co_await std::move(sending);
    if (self && generation == generation_) store(parseCircle(reply));
}

QCoro::Task<> CircleStore::moveOut(QString conversationID) {
    QPointer<CircleStore> self(this);
    SerialGate::Turn turn = co_await writes_.enter();
    if (!self) co_return;
    const quint64 generation = generation_;
    auto sending = api_.moveOut(conversationID);
    const Json reply = co_await std::move(sending);
    if (self && generation == generation_) store(parseCircle(reply));
}

std::optional<QString> CircleStore::groupOf(const QString& conversationID) const {
    for (const CircleGroup& g : groups.get())
        if (g.chats.contains(conversationID)) return g.id;
    return std::nullopt;
}

bool UsMembers::inGroups(const QString& conversationID) const {
    for (const CircleGroup& g : groups)
        if (g.chats.contains(conversationID)) return true;
    return false;
}

bool UsMembers::has(const imsdk::ImConversation& c) const {
    // A type 3 conversation counts by its own id alone, whatever its userID. usChatTest() follows
    // the same rule and has to change along with this.
    if (c.conversationType() != 3 && peers.contains(QString::fromStdString(c.userID()))) return true;
    return inGroups(QString::fromStdString(c.conversationID()));
}

bool UsMembers::hasChat(const QString& conversationID, const std::optional<QString>& peer) const {
    // With no record to ask for the type, the prefix of the id stands in for it.
    if (peer && peers.contains(*peer) && conversationID.startsWith(QLatin1String("si_"))) return true;
    return inGroups(conversationID);
}


namespace {

// A set of a few dozen ids asked about thousands of records, most of them
// not in it: a 256-bit filter answers most of those without a lookup. Ids
// differ in their ends, so the length and the last eight bytes hash them.
class IdSet {
public:
    void insert(const std::string& id) {
        const size_t h = hash(id);
        // The top two bits of the hash pick the word and the next six the bit: a top byte of 0xC5
        // gives word 3, bit 5. Several ids may share a bit, so clearing one on a removal would
        // lose others.
        bits_[h >> 62] |= uint64_t(1) << ((h >> 56) & 63);
        ids_.insert(id);
    }
    bool empty() const { return ids_.empty(); }
    bool contains(const std::string& id) const {
        const size_t h = hash(id);
        // A clear bit proves the id absent; a set bit may belong to another id, so the set
        // decides.
        return (bits_[h >> 62] >> ((h >> 56) & 63) & 1) && ids_.count(id);
    }

private:
    struct TailHash {
        size_t operator()(const std::string& s) const { return hash(s); }
    };
    static size_t hash(const std::string& s) {
        uint64_t tail = 0;
        const size_t n = std::min<size_t>(s.size(), sizeof tail);
        std::memcpy(&tail, s.data() + s.size() - n, n);
        // Multiplying carries the differences into the high bits, the ones the filter reads. An
        // empty id copies no bytes and hashes to 0.
        return size_t((tail ^ s.size()) * 0x9E3779B97F4A7C15ull);
    }
    uint64_t bits_[4] = {};
    std::unordered_set<std::string, TailHash> ids_;
};

}  // namespace

std::function<bool(const imsdk::ImConversation&)> usChatTest(const UsMembers& members) {
    struct Ids {
        IdSet peers, chats;
    };
    // The test owns a snapshot shared by its copies; later changes to members need a new test.
    auto ids = std::make_shared<Ids>();
    for (const QString& p : members.peers) ids->peers.insert(p.toStdString());
    for (const CircleGroup& g : members.groups)
        for (const QString& c : g.chats) ids->chats.insert(c.toStdString());
    return [ids](const imsdk::ImConversation& c) {
        const Json& j = c.json();
        if (!j.is_object()) return false;
        // Both ids in one walk over the record's keys, told apart by length
        // first: a lookup per id compares every key before it in full.
        const std::string* id = nullptr;
        const std::string* peer = nullptr;
        // A key whose set is empty counts as seen, which ends the walk sooner; with both sets
        // empty it does not start.
        bool idSeen = ids->chats.empty(), peerSeen = ids->peers.empty();
        for (auto it = j.begin(); it != j.end() && !(idSeen && peerSeen); ++it) {
            const std::string& key = it.key();
            if (!idSeen && key.size() == 14 && key == "conversationID") {
                idSeen = true;
                if (it->is_string()) id = &it->get_ref<const std::string&>();
            } else if (!peerSeen && key.size() == 6 && key == "userID") {
                peerSeen = true;
                if (it->is_string()) peer = &it->get_ref<const std::string&>();
            }
        }
        if (id && ids->chats.contains(*id)) return true;
        if (ids->peers.empty()) return false;
        // The type is read last, just for records whose peer matched.
        return peer && ids->peers.contains(*peer) && c.conversationType() != 3;
    };
}

std::vector<imsdk::ImConversation> chatListChats(const std::vector<imsdk::ImConversation>& all,
                                                 const UsMembers& members, bool usActive) {
    if (!usActive) return all;
    const auto isUs = usChatTest(members);
    std::vector<imsdk::ImConversation> out;
    for (const auto& c : all)
        if (!isUs(c)) out.push_back(c);
    return out;
}

qint64 usUnread(const std::vector<imsdk::ImConversation>& all, const UsMembers& members) {
    // Counted again on every change of the list (each page of a sync): the
    // few members are found by the filter before any field is read.
    if (members.peers.isEmpty() && members.groups.isEmpty()) return 0;
    const auto isUs = usChatTest(members);
    qint64 sum = 0;
    for (const auto& c : all)
        if (isUs(c) && c.recvMsgOpt() == 0) sum += c.unreadCount();
    return sum;
}

qint64 chatsUnread(qint64 total, const std::vector<imsdk::ImConversation>& all, const UsMembers& members,
                   bool usActive) {
    if (!usActive) return total;
    // total is handed in apart from the list and may not agree with it: 12 less 7 gives 5, while 5
    // less 7 is held at 0.
    return std::max<qint64>(0, total - usUnread(all, members));
}

}  // namespace fenk::circle

#include "moc_circle.cpp"

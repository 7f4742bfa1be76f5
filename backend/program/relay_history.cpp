/*
 * Keeps the messages of a conversation as a JSON array in the program's data, where the message
 * with seq n sits at index n - 1. load() has to run first: it binds the data, builds the history
 * when there is none and fills a hash from clientMsgID to conversation and seq. append() then
 * extends array and hash together, and find() goes through the hash and at() to the record.
 * Nothing here removes or reorders messages, which keeps seq and index in step.
 */
#include "backend/program/relay_history.h"

#include "backend/program/im_service.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace fenk::backend {

namespace {

std::string historyText(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string hex(int digits) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i) out += kDigits[QRandomGenerator::global()->bounded(16)];
    return out;
}

// The seed's {"from", "to" | "group", "messages": [text]} as message records.
Json fromSeed(const Json& conversations) {
    Json history = Json::object();
    // Seeded messages start an hour back and lie one second apart. The tick runs on across
    // conversations, so no two seeded messages share a time.
    const qint64 base = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    qint64 tick = 0;
    for (const Json& c : conversations) {
        if (!c.is_object()) continue;
        const std::string from = historyText(c, "from"), to = historyText(c, "to"), group = historyText(c, "group");
        const QString id = group.empty() ? ImService::singleID(QString::fromStdString(from),
                                                               QString::fromStdString(to))
                                         : ImService::groupID(QString::fromStdString(group));
        // Two seed entries that give the same id share one list, so the second goes on with the
        // numbering of the first.
        Json& list = history[id.toStdString()];
        if (!list.is_array()) list = Json::array();
        for (const Json& t : c.value("messages", Json::array())) {
            if (!t.is_string()) continue;
            const qint64 when = base + 1000 * ++tick;
            list.push_back({{"clientMsgID", "seed-" + id.toStdString() + "-" +
                                                std::to_string(list.size() + 1)},
                            {"serverMsgID", hex(32)},
                            {"sendID", from},
                            {"recvID", group.empty() ? to : std::string()},
                            {"groupID", group},
                            {"sessionType", group.empty() ? 1 : 3},
                            {"contentType", 101},
                            {"textElem", {{"content", t}}},
                            {"createTime", when},
                            {"sendTime", when},
                            {"seq", static_cast<qint64>(list.size() + 1)}});
        }
    }
    return history;
}

}  // namespace

void RelayHistory::load(Json& data) {
    if (!data.contains("history") || !data["history"].is_object())
        data["history"] = fromSeed(data.value("conversations", Json::array()));
    data_ = &data;
    // Emptied first, so that loading other data leaves no entries of the old one behind.
    byClientID_.clear();
    for (auto it = history().begin(); it != history().end(); ++it) {
        if (!it.value().is_array()) it.value() = Json::array();
        const QString id = QString::fromStdString(it.key());
        qint64 seq = 0;
        // seq is counted from the position, not read from the record. If a clientMsgID occurs
        // twice, the later record wins.
        for (const Json& m : it.value()) byClientID_.insert(historyText(m, "clientMsgID"), {id, ++seq});
    }
}

// Does not look for an earlier record with the same clientMsgID; a caller that wants a resend
// stored once asks find() first. The returned reference points into the array, so the next append
// may invalidate it.
const Json& RelayHistory::append(const QString& conversationID, Json message) {
    Json& list = history()[conversationID.toStdString()];
    if (!list.is_array()) list = Json::array();
    const qint64 seq = static_cast<qint64>(list.size()) + 1;
    message["seq"] = seq;
    message["serverMsgID"] = hex(32);
    message["sendTime"] = QDateTime::currentMSecsSinceEpoch();
    message["status"] = 2;
    // The id has to be read before the message is moved into the list below.
    byClientID_.insert(historyText(message, "clientMsgID"), {conversationID, seq});
    list.push_back(std::move(message));
    return list.back();
}

std::optional<std::pair<QString, Json*>> RelayHistory::find(const std::string& clientMsgID) {
    const auto it = byClientID_.constFind(clientMsgID);
    if (it == byClientID_.constEnd()) return std::nullopt;
    Json* m = at(it->first, it->second);
    if (!m) return std::nullopt;
    return std::make_pair(it->first, m);
}

qint64 RelayHistory::maxSeq(const QString& conversationID) const {
    const auto it = history().find(conversationID.toStdString());
    return it == history().end() ? 0 : static_cast<qint64>(it->size());
}

Json RelayHistory::after(const QString& conversationID, qint64 after, qsizetype limit) const {
    Json out = Json::array();
    const auto it = history().find(conversationID.toStdString());
    if (it == history().end()) return out;
    // Index i holds seq i + 1, so starting at index after gives the first newer message: after = 3
    // starts at index 3, which is seq 4. A negative value starts at the beginning.
    for (qint64 i = std::max<qint64>(after, 0); i < static_cast<qint64>(it->size()); ++i) {
        if (static_cast<qsizetype>(out.size()) >= limit) break;
        out.push_back((*it)[static_cast<size_t>(i)]);
    }
    return out;
}

// Needs load() to have set data_. Though const, it hands out a writable object and replaces a
// value of another type with an empty one.
Json& RelayHistory::history() const {
    Json& h = (*data_)["history"];
    if (!h.is_object()) h = Json::object();
    return h;
}

Json* RelayHistory::at(const QString& conversationID, qint64 seq) {
    auto it = history().find(conversationID.toStdString());
    if (it == history().end() || seq < 1 || seq > static_cast<qint64>(it->size())) return nullptr;
    return &(*it)[static_cast<size_t>(seq - 1)];
}

QStringList RelayHistory::conversationIDs() const {
    QStringList out;
    for (auto it = history().begin(); it != history().end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

}  // namespace fenk::backend

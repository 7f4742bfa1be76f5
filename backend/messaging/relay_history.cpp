/*
 * Stores and reads messages as JSON bodies in the "messages" table, numbered per conversation by
 * seq. Every new row, from append(), seed() or import(), takes maxSeq() + 1 and passes through
 * insert(), which also records that number in maxSeq_; a row added any other way would leave the
 * remembered number behind. The readers step a statement, copy or parse each row and, where the
 * statement is a cached one, reset it for its next use.
 */
#include "backend/messaging/relay_history.h"

#include "backend/messaging/im_service.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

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

// Parses without throwing: a body that is not JSON reads as an empty object, so one damaged row
// does not end a whole page.
Json parsed(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    return j.is_discarded() ? Json::object() : j;
}

}  // namespace

void RelayHistory::seed(const Json& conversations) {
    // Seeded messages are dated from one hour back, one second apart. tick runs on across
    // conversations, so the third text overall gets base + 3000 ms whichever conversation holds
    // it.
    const qint64 base = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    qint64 tick = 0;
    for (const Json& c : conversations) {
        if (!c.is_object()) continue;
        const std::string from = historyText(c, "from"), to = historyText(c, "to"), group = historyText(c, "group");
        const QString id = group.empty() ? ImService::singleID(QString::fromStdString(from),
                                                               QString::fromStdString(to))
                                         : ImService::groupID(QString::fromStdString(group));
        for (const Json& t : c.value("messages", Json::array())) {
            if (!t.is_string()) continue;
            const qint64 when = base + 1000 * ++tick;
            const qint64 seq = maxSeq(id) + 1;
            insert(id, seq,
                   {{"clientMsgID", "seed-" + id.toStdString() + "-" + std::to_string(seq)},
                    {"serverMsgID", hex(32)},
                    {"sendID", from},
                    {"recvID", group.empty() ? to : std::string()},
                    {"groupID", group},
                    {"sessionType", group.empty() ? 1 : 3},
                    {"contentType", 101},
                    {"textElem", {{"content", t}}},
                    {"createTime", when},
                    {"sendTime", when},
                    {"seq", seq}});
        }
    }
}

void RelayHistory::import(const QString& conversationID, const Json& messages) {
    // A message's seq was its place in the list; kept so clients' seqs still match.
    for (const Json& m : messages) {
        if (!m.is_object()) continue;
        // Counts on from what the conversation already holds: with rows up to 7 the first object
        // becomes 8, with none it becomes 1.
        const qint64 seq = maxSeq(conversationID) + 1;
        Json copy = m;
        copy["seq"] = seq;
        insert(conversationID, seq, copy);
    }
}

// seq must be above every stored one of the conversation, as maxSeq_ takes it without comparing.
// The clientMsgID and sendID go into columns of their own, which find() and sentByOthers() filter
// on.
void RelayHistory::insert(const QString& conversationID, qint64 seq, const Json& message) {
    store_.begin();
    store_.db()
        .cached("INSERT INTO messages(conv, seq, client_id, send_id, body) VALUES(?1, ?2, ?3, ?4, ?5)")
        .bind(1, conversationID)
        .bind(2, seq)
        .bind(3, historyText(message, "clientMsgID"))
        .bind(4, historyText(message, "sendID"))
        .bind(5, message.dump())
        .run();
    maxSeq_[conversationID] = seq;
}

Json RelayHistory::append(const QString& conversationID, Json message) {
    const qint64 seq = maxSeq(conversationID) + 1;
    // The server's values overwrite whatever the sender put in these members. No lookup by
    // clientMsgID happens here, so a caller that wants to catch a resend uses find() first.
    message["seq"] = seq;
    message["serverMsgID"] = hex(32);
    message["sendTime"] = QDateTime::currentMSecsSinceEpoch();
    message["status"] = 2;
    insert(conversationID, seq, message);
    return message;
}

// Only the body changes: the client_id and send_id columns keep their first values, and a seq
// without a row changes nothing.
void RelayHistory::update(const QString& conversationID, qint64 seq, const Json& message) {
    store_.begin();
    store_.db()
        .cached("UPDATE messages SET body=?3 WHERE conv=?1 AND seq=?2")
        .bind(1, conversationID)
        .bind(2, seq)
        .bind(3, message.dump())
        .run();
}

std::optional<std::pair<QString, Json>> RelayHistory::find(const std::string& clientMsgID) {
    auto& q = store_.db().cached(
        "SELECT conv, body FROM messages WHERE client_id=?1 ORDER BY rowid DESC LIMIT 1");
    q.bind(1, clientMsgID);
    std::optional<std::pair<QString, Json>> out;
    if (q.step()) out = std::make_pair(QString::fromStdString(q.text(0)), parsed(q.text(1)));
    q.reset();
    return out;
}

void RelayHistory::learnMaxSeqs() {
    auto& q = store_.db().cached("SELECT conv, max(seq) FROM messages GROUP BY conv");
    while (q.step()) maxSeq_.insert(QString::fromStdString(q.text(0)), q.integer(1));
    q.reset();
}

qint64 RelayHistory::maxSeq(const QString& conversationID) {
    const auto known = maxSeq_.constFind(conversationID);
    if (known != maxSeq_.constEnd()) return *known;
    auto& q = store_.db().cached("SELECT seq FROM messages WHERE conv=?1 ORDER BY seq DESC LIMIT 1");
    q.bind(1, conversationID);
    // 0 stands for a conversation without rows and is remembered as well, so its first message
    // gets seq 1; insert() then moves the number on.
    const qint64 seq = q.step() ? q.integer(0) : 0;
    q.reset();
    maxSeq_.insert(conversationID, seq);
    return seq;
}

Json RelayHistory::after(const QString& conversationID, qint64 after, qsizetype limit) {
    Json out = Json::array();
    // SQLite takes a negative LIMIT as no limit at all, so such a value must not reach the query.
    if (limit <= 0) return out;
    auto& q = store_.db().cached(
        "SELECT body FROM messages WHERE conv=?1 AND seq>?2 ORDER BY seq LIMIT ?3");
    q.bind(1, conversationID).bind(2, std::max<qint64>(after, 0)).bind(3, qint64(limit));
    while (q.step()) out.push_back(parsed(q.text(0)));
    q.reset();
    return out;
}

std::optional<Json> RelayHistory::at(const QString& conversationID, qint64 seq) {
    auto& q = store_.db().cached("SELECT body FROM messages WHERE conv=?1 AND seq=?2");
    q.bind(1, conversationID).bind(2, seq);
    std::optional<Json> out;
    if (q.step()) out = parsed(q.text(0));
    q.reset();
    return out;
}

Json RelayHistory::sentByOthers(const QString& conversationID, qint64 from, qint64 to, const QString& user,
                                qsizetype limit) {
    Json out = Json::array();
    if (limit <= 0) return out;
    // Newest first down the key, so a long unread stretch costs only the rows kept.
    auto& q = store_.db().cached(
        "SELECT client_id FROM messages WHERE conv=?1 AND seq>?2 AND seq<=?3 AND send_id<>?4"
        " ORDER BY seq DESC LIMIT ?5");
    q.bind(1, conversationID).bind(2, from).bind(3, to).bind(4, user).bind(5, qint64(limit));
    while (q.step()) out.push_back(q.text(0));
    q.reset();
    // Turns newest first into seq order. With others' messages at 4, 6, 7 and 9, from 3, to 9 and
    // limit 2, rows 9 and 7 are read and their ids returned in the order 7, 9.
    std::reverse(out.begin(), out.end());
    return out;
}

void RelayHistory::scanBack(const QString& conversationID, qint64 floor, qint64 before,
                            const std::function<bool(const Json&)>& visit) {
    // Its own statement: a visitor may read the history too.
    sql::Stmt q(store_.db(),
                "SELECT body FROM messages WHERE conv=?1 AND seq>?2 AND seq<?3 ORDER BY seq DESC");
    // A before of 0 or less becomes the largest qint64, so one statement serves both cases. A
    // floor of 10 and a before of 20 visit 19 down to 11.
    q.bind(1, conversationID).bind(2, floor).bind(3, before > 0 ? before : std::numeric_limits<qint64>::max());
    while (q.step())
        if (!visit(parsed(q.text(0)))) break;
}

QStringList RelayHistory::conversationIDs() {
    QStringList out;
    auto& q = store_.db().cached("SELECT DISTINCT conv FROM messages");
    while (q.step()) out << QString::fromStdString(q.text(0));
    q.reset();
    return out;
}

}  // namespace fenk::backend

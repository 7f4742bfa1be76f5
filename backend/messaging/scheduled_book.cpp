/*
 * Keeps messages to be sent later in an array inside the program's data and hands them to a
 * callback when they are due. An entry starts as pending, is sending during the callback, and then
 * is either removed or kept as failed with its error. A failed entry can be rescheduled, sent by
 * hand or removed. Entries are looked up by id and owner together, so another user's entry looks
 * like a missing one.
 */
#include "backend/messaging/scheduled_book.h"

#include <QDateTime>
#include <QUuid>

#include <variant>

namespace fenk::backend {

// data is held by reference and must outlive the book.
ScheduledBook::ScheduledBook(Json& data, Now now, Send send)
    : data_(data), now_(std::move(now)), send_(std::move(send)) {}

// With a minimum of 60000 ms and a grace of 500, a time 59500 ms ahead passes and 59499 does not.
// The far end has no grace.
bool ScheduledBook::windowOk(qint64 atMs, qint64 nowMs) {
    const qint64 ahead = atMs - nowMs;
    return ahead >= kMinAheadMs - kGraceMs && ahead <= kMaxAheadMs;
}

// Puts an empty array in place when "scheduled" is missing or of another type, so callers can loop
// and append at once.
Json& ScheduledBook::entries() {
    Json& all = data_["scheduled"];
    if (!all.is_array()) all = Json::array();
    return all;
}

// The pointer leads into the array, so adding or removing entries can make it invalid.
Json* ScheduledBook::find(const QString& owner, const QString& id) {
    for (Json& e : entries())
        if (e.value("id", std::string()) == id.toStdString() &&
            e.value("owner", std::string()) == owner.toStdString())
            return &e;
    return nullptr;
}

// Leaves out the owner and turns atMs into a UTC time text: 0 becomes 1970-01-01T00:00:00.000Z.
Json ScheduledBook::clientRecord(const Json& e) {
    const qint64 at = e.value("atMs", qint64(0));
    return Json{{"id", e.value("id", std::string())},
                {"conv", e.value("conv", std::string())},
                {"at", QDateTime::fromMSecsSinceEpoch(at, Qt::UTC)
                           .toString(Qt::ISODateWithMs)
                           .toStdString()},
                {"contentType", e.value("contentType", qint64(0))},
                {"content", e.value("content", Json::object())},
                {"ex", e.value("ex", std::string())},
                {"status", e.value("status", std::string("pending"))},
                {"err", e.value("err", std::string())}};
}

Json ScheduledBook::list(const QString& owner, const QString& conversationID) const {
    Json out = Json::array();
    // Reads without creating the key, unlike entries(). The conditional yields a copy, which the
    // reference keeps alive.
    const Json& all = data_.contains("scheduled") ? data_["scheduled"] : Json::array();
    if (!all.is_array()) return out;
    for (const Json& e : all)
        if (e.value("owner", std::string()) == owner.toStdString() &&
            e.value("conv", std::string()) == conversationID.toStdString())
            out.push_back(clientRecord(e));
    return out;
}

std::variant<Json, QString> ScheduledBook::add(const QString& owner, const QString& conversationID,
                                               qint64 atMs, qint64 contentType,
                                               const Json& content, const QString& ex) {
    if (!windowOk(atMs, now_())) return QStringLiteral("window");
    int mine = 0;
    // Failed entries count towards the limit too, until they are sent or removed.
    for (const Json& e : entries())
        if (e.value("owner", std::string()) == owner.toStdString()) ++mine;
    if (mine >= kMaxPerUser) return QStringLiteral("too many");
    Json e{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
           {"owner", owner.toStdString()},
           {"conv", conversationID.toStdString()},
           {"atMs", atMs},
           {"contentType", contentType},
           {"content", content},
           {"ex", ex.toStdString()},
           {"status", "pending"},
           {"err", ""}};
    entries().push_back(e);
    return clientRecord(e);
}

// Sets the status back to pending and clears the error, so a failed entry is tried again at its
// new time.
QString ScheduledBook::reschedule(const QString& owner, const QString& id, qint64 atMs) {
    Json* e = find(owner, id);
    if (!e) return QStringLiteral("not found");
    if ((*e)["status"] == "sending") return QStringLiteral("sending");
    if (!windowOk(atMs, now_())) return QStringLiteral("window");
    (*e)["atMs"] = atMs;
    (*e)["status"] = "pending";
    (*e)["err"] = "";
    return {};
}

QString ScheduledBook::remove(const QString& owner, const QString& id) {
    Json& all = entries();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->value("id", std::string()) == id.toStdString() &&
            it->value("owner", std::string()) == owner.toStdString()) {
            all.erase(it);
            // Returns at once because erase() has made the iterator invalid.
            return {};
        }
    }
    return QStringLiteral("not found");
}

bool ScheduledBook::deliver(Json& e) {
    // Set before the callback, so that a reschedule or sendNow() reaching the entry during the
    // send is refused.
    e["status"] = "sending";
    const QString err = send_(QString::fromStdString(e.value("owner", std::string())), e);
    if (!err.isEmpty()) {
        // Kept as failed: the owner sees why and deletes or reschedules it.
        e["status"] = "failed";
        e["err"] = err.toStdString();
        return false;
    }
    e["status"] = "sent";
    return true;
}

// Does not look at the entry's time, and takes a failed entry as well as a pending one.
QString ScheduledBook::sendNow(const QString& owner, const QString& id) {
    Json* e = find(owner, id);
    if (!e) return QStringLiteral("not found");
    if ((*e)["status"] == "sending") return QStringLiteral("sending");
    // A failed send stays listed as failed; the caller sees it in the list.
    if (deliver(*e)) {
        remove(owner, id);
        return {};
    }
    // Nothing was removed on this path, so the pointer still leads to the entry and its error.
    return QString::fromStdString((*e)["err"].get<std::string>());
}

int ScheduledBook::sendDue() {
    const qint64 now = now_();
    // Ids are collected first and looked up again one by one, because removing a sent entry shifts
    // the array under pointers and iterators.
    QList<std::pair<QString, QString>> due;
    for (const Json& e : entries())
        if (e.value("status", std::string()) == "pending" && e.value("atMs", qint64(0)) <= now)
            due.append({QString::fromStdString(e.value("owner", std::string())),
                        QString::fromStdString(e.value("id", std::string()))});
    int sent = 0;
    for (const auto& [owner, id] : due) {
        Json* e = find(owner, id);
        // An entry may have gone while an earlier one was being sent.
        if (!e) continue;
        if (deliver(*e)) {
            remove(owner, id);
            ++sent;
        }
    }
    return sent;
}

}  // namespace fenk::backend

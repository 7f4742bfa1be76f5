/*
 * Keeps the posts a channel's admins have queued and publishes each one when its time comes. add()
 * checks the time, the content and the queue length before it stores an entry as "waiting".
 * sendDue() later asks for the author's role, hands the entry to the send callback if that role
 * still suffices, and then erases it or marks it failed. The entries live in the caller's data, so
 * the reference given to the constructor must outlive the book. Changes are reported per group
 * through the touch callback.
 */
#include "backend/channels/channel_schedule_book.h"

#include "util/json_safe.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace fenk::backend {

namespace {

namespace js = jsafe;

constexpr const char* kKind = "channelScheduled";

QString scheduleText(const Json& j, std::string_view key) {
    return QString::fromStdString(js::text(j, key));
}

}  // namespace

ChannelScheduleBook::ChannelScheduleBook(Json& data, Now now, Send send, Role role, Touch touch)
    : data_(data), now_(std::move(now)), send_(std::move(send)), role_(std::move(role)), touch_(std::move(touch)) {}

// Turns a missing or wrongly typed kind into an empty object, so callers can index it by group id
// straight away. The reference points into the shared data and is fetched again after callbacks
// that may change it.
Json& ChannelScheduleBook::all() {
    Json& k = data_[kKind];
    if (!k.is_object()) k = Json::object();
    return k;
}

const Json& ChannelScheduleBook::allConst() const {
    return js::object(data_, kKind);
}

// Answers the first reason to refuse, or an empty text. The type is tested first and the field
// that type needs last, so the later lines can rely on content being an object.
QString ChannelScheduleBook::contentRefusal(qint64 type, const Json& content) {
    if (type != 101 && type != 102 && type != 104 && type != 105)
        return QStringLiteral("contentType must be 101, 102, 104 or 105");
    if (!content.is_object()) return QStringLiteral("content must be an object");
    if (content.dump().size() > kMaxContentBytes) return QStringLiteral("content is too large");
    if (type == 101) {
        const QString text = scheduleText(content, "content").trimmed();
        if (text.isEmpty() || text.size() > kMaxText) return QStringLiteral("a text of 1 to 4096 characters");
    }
    if (type == 102 && scheduleText(js::object(content, "sourcePicture"), "url").isEmpty())
        return QStringLiteral("a picture needs its url");
    if (type == 104 && scheduleText(content, "videoUrl").isEmpty()) return QStringLiteral("a video needs its url");
    if (type == 105 && scheduleText(content, "sourceUrl").isEmpty() && scheduleText(content, "url").isEmpty())
        return QStringLiteral("a file needs its url");
    return {};
}

Json ChannelScheduleBook::clientRecord(const Json& e) {
    const qint64 at = js::integer(e, "atMs");
    return {{"id", js::text(e, "id")},
            {"status", js::text(e, "status", "waiting")},
            {"at", QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs).toStdString()},
            {"contentType", js::integer(e, "contentType")},
            {"content", js::object(e, "content")},
            {"pushText", js::text(e, "pushText")},
            {"err", js::text(e, "err")}};
}

Json ChannelScheduleBook::list(const QString& groupID) const {
    std::vector<const Json*> entries;
    for (const Json& e : js::list(allConst(), groupID.toStdString()))
        if (e.is_object()) entries.push_back(&e);
    // Stable, so entries set for the same millisecond stay in the order they were added.
    std::stable_sort(entries.begin(), entries.end(), [](const Json* a, const Json* b) {
        return js::integer(*a, "atMs") < js::integer(*b, "atMs");
    });
    Json out = Json::array();
    for (const Json* e : entries) out.push_back(clientRecord(*e));
    return out;
}

std::variant<Json, QString> ChannelScheduleBook::add(const QString& groupID, const QString& author, qint64 atMs,
                                                     qint64 contentType, const Json& content,
                                                     const QString& pushText) {
    const qint64 now = now_();
    // With now = 1000000, a time of 998000 is refused and 998001 is still taken; the far end,
    // exactly 366 days ahead, is allowed.
    if (atMs <= now - kGraceMs || atMs > now + kMaxAheadMs) return QStringLiteral("window");
    if (const QString why = contentRefusal(contentType, content); !why.isEmpty()) return why;
    if (pushText.size() > kMaxPushText) return QStringLiteral("pushText is too long");
    Json& list = all()[groupID.toStdString()];
    if (!list.is_array()) list = Json::array();
    // Failed entries count towards the limit too, since they stay in the list until remove() takes
    // them out; sent ones are erased and free their place.
    if (int(list.size()) >= kMaxPerChannel) return QStringLiteral("too many");
    Json e = {{"id", QUuid::createUuid().toString(QUuid::Id128).toStdString()},
              {"author", author.toStdString()},
              {"atMs", atMs},
              {"contentType", contentType},
              {"content", content},
              {"pushText", pushText.toStdString()},
              {"status", "waiting"},
              {"err", ""}};
    list.push_back(e);
    touch_(groupID);
    return clientRecord(e);
}

QString ChannelScheduleBook::remove(const QString& groupID, const QString& id) {
    Json& list = all()[groupID.toStdString()];
    if (!list.is_array()) return QStringLiteral("not found");
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (scheduleText(*it, "id") != id) continue;
        if (js::text(*it, "status") == "sending") return QStringLiteral("sending");
        list.erase(it);
        touch_(groupID);
        return {};
    }
    return QStringLiteral("not found");
}

bool ChannelScheduleBook::anyWaiting() const {
    for (const auto& [group, list] : allConst().items())
        for (const Json& e : js::list(allConst(), group))
            if (js::text(e, "status") == "waiting") return true;
    return false;
}

int ChannelScheduleBook::sendDue() {
    const qint64 now = now_();
    // Ids first: sending pushes messages, and the list may change meanwhile.
    std::vector<std::pair<QString, QString>> due;
    for (const auto& [group, list] : all().items()) {
        if (!list.is_array()) continue;
        for (const Json& e : list)
            if (js::text(e, "status") == "waiting" && js::integer(e, "atMs") <= now)
                due.emplace_back(QString::fromStdString(group), scheduleText(e, "id"));
    }
    int sent = 0;
    for (const auto& [group, id] : due) {
        Json& list = all()[group.toStdString()];
        if (!list.is_array()) continue;
        auto it = std::find_if(list.begin(), list.end(), [&](const Json& e) { return scheduleText(e, "id") == id; });
        if (it == list.end()) continue;
        // A copy, because send_ may change the list and leave a reference into it dangling.
        const Json entry = *it;
        QString why;
        if (role_(group, scheduleText(entry, "author")) < 60) why = QStringLiteral("the author is no longer an admin");
        else why = send_(group, entry);
        // The entry is looked up again by id: the callbacks may have moved it or removed it, and
        // then there is nothing left to erase or mark.
        Json& again = all()[group.toStdString()];
        auto at = std::find_if(again.begin(), again.end(), [&](const Json& e) { return scheduleText(e, "id") == id; });
        // A failed entry is no longer "waiting", so the next run does not try it again; it stays
        // with its reason for list() to show. A sent one is counted even if it vanished from the
        // list meanwhile.
        if (why.isEmpty()) {
            if (at != again.end()) again.erase(at);
            ++sent;
        } else if (at != again.end()) {
            (*at)["status"] = "failed";
            (*at)["err"] = why.toStdString();
        }
        touch_(group);
    }
    return sent;
}

}  // namespace fenk::backend

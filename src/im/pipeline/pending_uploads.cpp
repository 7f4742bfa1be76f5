/*
 * Keeps a user's unfinished uploads as one JSON array behind the read and write callbacks, with no
 * copy in memory. Each change reads the list back, edits it and has save write the whole array
 * again. Since list leaves out expired entries, a change that saves also clears them from the
 * store.
 */
#include "im/pipeline/pending_uploads.h"

#include <cmath>
#include <stdexcept>

namespace fenk {
namespace {

// An absent key and a JSON null both give none. Any other type throws, and list then gives up the
// whole array.
std::optional<QString> optionalText(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" is not text");
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

std::optional<PendingUpload> PendingUpload::fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto id = j.find("id");
    if (id == j.end() || !id->is_string()) return std::nullopt;
    PendingUpload p;
    p.id = QString::fromStdString(id->get<std::string>());
    p.u = optionalText(j, "u");
    p.g = optionalText(j, "g");
    const auto at = j.find("at");
    if (at != j.end() && !at->is_null()) {
        if (!at->is_number()) throw std::invalid_argument("\"at\" is not a number");
        // A fraction is cut towards zero, so 1500.9 becomes 1500. Without "at" the start stays 0,
        // which list drops as too old under a present-day clock.
        p.at = at->is_number_float() ? qint64(std::trunc(at->get<double>())) : at->get<qint64>();
    }
    return p;
}

Json PendingUpload::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    if (u) j["u"] = u->toStdString();
    if (g) j["g"] = g->toStdString();
    j["at"] = at;
    return j;
}

PendingUploads::PendingUploads(std::function<QString(const QString&)> read,
                               std::function<QCoro::Task<>(QString, QString)> write,
                               std::function<qint64()> now)
    : read_(std::move(read)), write_(std::move(write)), now_(std::move(now)) {}

std::vector<PendingUpload> PendingUploads::list(const QString& userID) const {
    std::vector<PendingUpload> out;
    const QString text = read_(key(userID));
    if (text.isEmpty()) return out;
    try {
        const Json arr = Json::parse(text.toStdString());
        if (!arr.is_array()) return {};
        const qint64 now = now_();
        for (const auto& item : arr) {
            auto p = PendingUpload::fromJson(item);
            // An age of exactly 86,400,000 ms is kept, one more is dropped. A start later than now
            // gives a negative age and is kept.
            if (p && now - p->at <= kMaxAgeMs) out.push_back(std::move(*p));
        }
    } catch (const std::exception&) {
        // One throwing entry discards those already collected too, while an item without a text id
        // is merely skipped.
        return {};
    }
    return out;
}

QCoro::Task<> PendingUploads::add(QString userID, QString id, std::optional<QString> groupID,
                                  std::optional<QString> peerUserID) {
    // Nothing suspends between this read and the call of write_, so overlapping changes on one
    // thread keep each other's entries if write_ stores before it returns.
    auto entries = list(userID);
    // A repeated id moves to the end with a new start time, which keeps the array oldest first.
    std::erase_if(entries, [&](const PendingUpload& p) { return p.id == id; });
    entries.push_back({.id = id, .u = peerUserID, .g = groupID, .at = now_()});
    auto saving = save(userID, entries);
    co_await std::move(saving);
}

QCoro::Task<> PendingUploads::remove(QString userID, QString id) {
    auto entries = list(userID);
    if (std::erase_if(entries, [&](const PendingUpload& p) { return p.id == id; }) == 0) co_return;
    auto saving = save(userID, entries);
    co_await std::move(saving);
}

QCoro::Task<> PendingUploads::save(QString userID, std::vector<PendingUpload> entries) {
    Json arr = Json::array();
    for (const auto& p : entries) arr.push_back(p.toJson());
    auto writing = write_(key(userID), QString::fromStdString(arr.dump()));
    co_await std::move(writing);
}

}  // namespace fenk

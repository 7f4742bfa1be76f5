/*
 * Holds the pending deletions in a hash for lookup and a list for order, and converts them to and
 * from JSON keyed by message id. Both containers must hold the same ids, so put, remove and clear
 * change them together. Entries that can't be read are left out on loading, and the loaded order
 * is the one in which the JSON object iterates.
 */
#include "im/kinds/burn_timer.h"

#include "util/json_read.h"

namespace fenk {

Json BurnTimer::toJson() const {
    Json j = Json::object();
    j["conversationID"] = sstr(conversationID);
    j["seq"] = seq;
    j["deadline"] = deadline;
    if (!media.isEmpty()) {
        Json list = Json::array();
        for (const QString& m : media) list.push_back(sstr(m));
        j["media"] = list;
    }
    return j;
}

// The conversation and a numeric deadline are required. A missing seq reads as 0, but one of
// another type rejects the timer.
std::optional<BurnTimer> BurnTimer::fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    auto conv = kinds::strOpt(j, "conversationID");
    auto deadline = j.find("deadline");
    if (!conv || deadline == j.end() || !deadline->is_number()) return std::nullopt;
    auto seq = j.find("seq");
    if (seq != j.end() && !seq->is_number()) return std::nullopt;
    BurnTimer t;
    t.conversationID = *conv;
    t.seq = kinds::num(j, "seq", 0);
    t.deadline = kinds::num(j, "deadline", 0);
    if (const Json* media = kinds::arrAt(j, "media"))
        for (const Json& e : *media)
            if (e.is_string()) t.media << qstr(e.get<std::string>());
    return t;
}

// The pointer leads into the hash, so don't hold it across a put, remove or clear.
const BurnTimer* BurnTimers::find(const QString& id) const {
    auto it = byId_.constFind(id);
    return it == byId_.constEnd() ? nullptr : &*it;
}

void BurnTimers::put(const QString& id, const BurnTimer& t) {
    if (!byId_.contains(id)) order_ << id;
    byId_.insert(id, t);
}

// An unknown id returns before the list is scanned. Since ids() hands out the list itself, loop
// over a copy when removing.
bool BurnTimers::remove(const QString& id) {
    if (!byId_.remove(id)) return false;
    order_.removeOne(id);
    return true;
}

void BurnTimers::clear() {
    order_.clear();
    byId_.clear();
}

Json BurnTimers::toJson() const {
    Json j = Json::object();
    for (const QString& id : order_) j[sstr(id)] = byId_.value(id).toJson();
    return j;
}

BurnTimers BurnTimers::fromJson(const Json& j) {
    BurnTimers out;
    if (!j.is_object()) return out;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (auto t = BurnTimer::fromJson(it.value())) out.put(qstr(it.key()), *t);
    return out;
}

}  // namespace fenk

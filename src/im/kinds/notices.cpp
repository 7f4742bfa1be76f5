// The back end's edit and delete notices, and server sequence numbers.
#include "engine/clock.h"
#include "util/json_bounded.h"
#include "im/kinds/msg_rules.h"

#include <QHash>

namespace fenk::msg_rules {

using namespace kinds;

// The loop allows eight more decodings after the first parse, and text nested deeper is still a
// string, so it is refused. A "detail" that is text takes the place of the whole outer object, and
// if it doesn't decode to an object the notice is refused. A "detail" of another type leaves the
// outer object as the result.
std::optional<Json> noticeObject(const std::string& text) {
    Json j = parseJsonOrDiscarded(text);
    // A notice may arrive encoded more than once; each level is text.
    for (int depth = 0; depth < 8 && j.is_string(); ++depth)
        j = parseJsonOrDiscarded(j.get<std::string>());
    if (!j.is_object()) return std::nullopt;
    if (auto detail = j.find("detail"); detail != j.end() && detail->is_string()) {
        auto inner = decodeObject(detail->get<std::string>());
        if (!inner) return std::nullopt;
        return inner;
    }
    return j;
}

namespace {
// Matching "key" before touching "data" keeps the two parsers from accepting each other's notices.
// The data may be an object or text that decodes to one.
std::optional<Json> noticeData(const std::string& text, const char* key) {
    auto obj = noticeObject(text);
    if (!obj || str(*obj, "key") != QLatin1String(key)) return std::nullopt;
    auto data = obj->find("data");
    if (data == obj->end()) return std::nullopt;
    if (data->is_object()) return *data;
    if (data->is_string()) return decodeObject(data->get<std::string>());
    return std::nullopt;
}
}  // namespace

std::optional<EditNotice> parseEditNotice(const std::string& text) {
    auto data = noticeData(text, "tavro.edit");
    if (!data) return std::nullopt;
    auto conv = strOpt(*data, "conversationID");
    auto id = strOpt(*data, "clientMsgID");
    auto newText = strOpt(*data, "text");
    if (!conv || !id || !newText) return std::nullopt;
    auto at = data->find("editedAt");
    // A time that is absent or not an integer becomes 0 and doesn't reject the edit.
    const qint64 editedAt = at != data->end() && at->is_number_integer() ? at->get<qint64>() : 0;
    return EditNotice{*conv, *id, *newText, editedAt};
}

std::optional<std::pair<QString, QSet<qint64>>> parseDeleteNotice(const std::string& text) {
    auto data = noticeData(text, "tavro.delete");
    if (!data) return std::nullopt;
    auto conv = strOpt(*data, "conversationID");
    const Json* seqs = arrAt(*data, "seqs");
    if (!conv || !seqs) return std::nullopt;
    QSet<qint64> out;
    for (const Json& s : *seqs) {
        // One entry that isn't an integer rejects the whole notice, so a delete is not applied in
        // part. Repeated numbers collapse in the set, and an empty list yields an empty set.
        if (!s.is_number_integer()) return std::nullopt;
        out.insert(s.get<qint64>());
    }
    return std::make_pair(*conv, out);
}

// Matches by clientMsgID through a hash. If an id is fetched twice the later entry wins, and a
// target with no positive match keeps the seq it had.
void applySeqs(std::vector<Json>& targets, const std::vector<Json>& fetched) {
    QHash<QString, qint64> seqs;
    for (const Json& f : fetched) seqs.insert(clientMsgID(f), seqOf(f));
    for (Json& t : targets) {
        const qint64 seq = seqs.value(clientMsgID(t), 0);
        if (seq > 0) t["seq"] = seq;
    }
}

std::vector<Json> unsequenced(const std::vector<Json>& messages, const Me& me) {
    std::vector<Json> out;
    if (!me) return out;
    for (const Json& m : messages)
        if (sendID(m) == *me && num(m, "status", 0) == 2 && seqOf(m) < 1 && contentType(m) < 1000)
            out.push_back(m);
    return out;
}

// Makes up to six fetches with a delay of 500 between them and none before the first; 0 means no
// number came. The message is taken by value so that it lives in the coroutine frame across each
// wait.
QCoro::Task<qint64> serverSeq(Json m, Refetch refetch) {
    if (seqOf(m) > 0) co_return seqOf(m);
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (attempt > 0) co_await Clock::I().delay(500);
        auto fetched = co_await refetch();
        if (fetched && seqOf(*fetched) > 0) co_return seqOf(*fetched);
    }
    co_return 0;
}

}  // namespace fenk::msg_rules

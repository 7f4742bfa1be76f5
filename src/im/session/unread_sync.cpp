/*
 * Reduces the server's read-state reply to a map of sequence pairs, then uses it to pick the
 * locally unread conversations that are already read to their end. Both functions are stateless. A
 * reply that cannot be used gives an empty map, and an empty map reports nothing as stale.
 */
#include "im/session/unread_sync.h"

namespace fenk::unread_sync {

std::map<QString, ReadSeqs> parseHasReadSeqs(const Json& body) {
    std::map<QString, ReadSeqs> out;
    if (!body.is_object()) return out;
    const auto code = body.find("errCode");
    if (code == body.end() || !code->is_number_integer() || code->get<qint64>() != 0) return out;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object()) return out;
    const auto seqs = data->find("seqs");
    if (seqs == data->end() || !seqs->is_object()) return out;
    for (const auto& [key, value] : seqs->items()) {
        // A malformed entry is dropped alone; the entries around it still count.
        if (!value.is_object()) continue;
        const auto read = value.find("hasReadSeq");
        const auto max = value.find("maxSeq");
        if (read == value.end() || max == value.end() || !read->is_number_integer() ||
            !max->is_number_integer())
            continue;
        out[QString::fromStdString(key)] = {read->get<qint64>(), max->get<qint64>()};
    }
    return out;
}

QStringList staleUnread(const std::vector<std::pair<QString, qint64>>& counts,
                        const std::map<QString, ReadSeqs>& parsed) {
    QStringList out;
    for (const auto& [id, count] : counts) {
        if (count <= 0) continue;
        const auto it = parsed.find(id);
        if (it == parsed.end() || it->second.maxSeq < 1) continue;
        // With maxSeq 10, a hasReadSeq of 10 is stale and 9 is not.
        if (it->second.hasReadSeq >= it->second.maxSeq) out << id;
    }
    return out;
}

}  // namespace fenk::unread_sync

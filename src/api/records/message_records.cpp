/*
 * Turns read-state replies into counts, reader lists and a list of latest reads. Totals and the
 * fields of GroupRead go through countOf, which throws on a value of the wrong type, while odd
 * entries inside the per-key maps and reader lists are skipped.
 */
#include "api/records/message_records.h"

#include "api/reply_reader.h"

namespace fenk::api {

namespace {

// Absent or null: 0; a number: cut to an integer; anything else fails.
qint64 countOf(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    if (v.is_null()) return 0;
    if (auto n = asInteger(v)) return *n;
    throw BadReply(QStringLiteral("\"%1\" is not a number")
                       .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

QList<Reader> readersOf(const Json& record, std::string_view key) {
    QList<Reader> out;
    for (const Json& item : list(record, key)) {
        if (item.is_string()) {
            // A bare text is taken as the user id, with nickname and face left empty; an entry
            // without an id is dropped in either form.
            if (!item.get_ref<const std::string&>().empty()) out.append({textOf(item), {}, {}});
        } else if (item.is_object()) {
            Reader r{str(item, "userID"), str(item, "nickname"), str(item, "faceURL")};
            if (!r.userID.isEmpty()) out.append(std::move(r));
        }
    }
    return out;
}

}  // namespace

ReadCounts ReadCounts::fromJson(const Json& j) {
    ReadCounts r;
    r.total = countOf(j, "total");
    for (const auto& [key, value] : object(j, "counts").items())
        if (auto n = asInteger(value)) r.counts.insert(QString::fromStdString(key), *n);
    return r;
}

Readers Readers::fromJson(const Json& j) {
    Readers r;
    r.read = readersOf(j, "read");
    r.unread = readersOf(j, "unread");
    for (const auto& [key, value] : object(j, "readAt").items()) {
        const auto at = asInteger(value);
        // is_number() has to come before get<double>(), which throws on a text; the short circuit
        // keeps such entries out.
        if (value.is_number() && value.get<double>() > 0 && at)
            r.readAt.insert(QString::fromStdString(key), *at);
    }
    return r;
}

GroupRead GroupRead::fromJson(const Json& j) {
    return {countOf(j, "seq"), countOf(j, "read"), countOf(j, "total")};
}

LatestReads latestReadsFrom(const Json& reply) {
    LatestReads out;
    // A value that is no object is skipped, but an object whose "seq", "read" or "total" is a text
    // throws BadReply and so loses the whole list.
    for (const auto& [key, value] : object(reply, "reads").items())
        if (value.is_object())
            out.emplace_back(QString::fromStdString(key), GroupRead::fromJson(value));
    return out;
}

}  // namespace fenk::api

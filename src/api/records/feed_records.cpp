/*
 * Reads music tracks, collection summaries and topic counts from JSON by position, so the order of
 * the reads must match the order of the fields.
 */
#include "api/records/feed_records.h"

#include "api/reply_reader.h"

namespace fenk::api {

Track Track::fromJson(const Json& j) {
    return {str(j, "id"), str(j, "title"), str(j, "category"), str(j, "url"), integer(j, "dur")};
}

CollSummary CollSummary::fromJson(const Json& j) {
    return {str(j, "id"), str(j, "name"), str(j, "cover"), integer(j, "count")};
}

QList<TopicCount> TopicCount::listFrom(const Json& value) {
    QList<TopicCount> out;
    // Stops here for an object too, whose member values the loop would otherwise walk as if they
    // were list entries.
    if (!value.is_array()) return out;
    for (const Json& item : value)
        if (item.is_object()) out.append({str(item, "name"), integer(item, "count")});
    return out;
}

}  // namespace fenk::api

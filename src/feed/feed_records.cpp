/*
 * Converts the music and collection records from JSON, writes the music back without its title,
 * and turns percentages and row kinds into the forms used elsewhere.
 */
#include "feed/feed_records.h"

#include "api/reply_reader.h"

#include <algorithm>

namespace fenk::feed {

NoteMusic NoteMusic::fromJson(const Json& j) {
    return {api::str(j, "id"), api::str(j, "title"), api::integer(j, "start"), api::integer(j, "vol"),
            api::integer(j, "mvol")};
}

Json NoteMusic::toJson() const {
    return {{"id", id.toStdString()}, {"start", start}, {"vol", vol}, {"mvol", mvol}};
}

double volumeOf(qint64 percent) {
    // 35 gives 0.35, while 150 gives 1.0 and -5 gives 0.0.
    return double(std::clamp<qint64>(percent, 0, 100)) / 100.0;
}

CollRef CollRef::fromJson(const Json& j) {
    return {api::str(j, "id"), api::str(j, "name"), api::integer(j, "index"), api::integer(j, "total")};
}

QString toString(RowKind kind) {
    switch (kind) {
    case RowKind::mine: return QStringLiteral("RowKind.mine");
    case RowKind::friend_: return QStringLiteral("RowKind.friend");
    case RowKind::following: return QStringLiteral("RowKind.following");
    case RowKind::public_: return QStringLiteral("RowKind.public");
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

}  // namespace fenk::feed

/*
 * Reads the record of a finished group call out of a chat message and words it for display.
 * gcallRecordOf admits a message by its content type, parseGcallRecordData decodes its custom data
 * through a cache keyed by that data, and gcallRecordText builds the text from the count and
 * gcallDuration. gcallRecordSummary runs this whole path for one message.
 */
#include "gcalls/gcall_record.h"

#include "util/json_read.h"
#include "services/i18n.h"
#include "util/json_safe.h"

#include <QHash>

#include <cmath>

namespace fenk::gcalls::gcall_record {
namespace {

constexpr int kCacheSize = 500;

// 12.9 gives 12; negatives, NaN and infinity give 0. The upper bound keeps the cast from double
// within the range of qint64.
qint64 wholeOf(const Json& object, const char* key) {
    const double v = jsafe::number(object, key);
    return std::isfinite(v) && v > 0 ? qint64(std::min(std::floor(v), 9.0e15)) : 0;
}

std::optional<GcallRecord> decode(const std::string& data) {
    const auto object = kinds::decodeObject(data);
    if (!object) return std::nullopt;
    const Json* call = kinds::objAt(*object, "gcall");
    // A record without a callID is refused, though the id itself is not kept.
    if (!call || kinds::idText(*call, "callID").isEmpty()) return std::nullopt;
    GcallRecord r;
    r.media = kinds::str(*call, "media") == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("voice");
    r.secs = wholeOf(*call, "secs");
    r.count = wholeOf(*call, "count");
    return r;
}

}  // namespace

std::optional<GcallRecord> parseGcallRecordData(const std::optional<std::string>& data) {
    // This plain text search spares other custom messages both the parse and a place in the cache.
    if (!data || data->find("\"gcall\"") == std::string::npos) return std::nullopt;
    // UI thread only, like every chat row.
    static QHash<QByteArray, std::optional<GcallRecord>> cache;
    const QByteArray key = QByteArray::fromStdString(*data);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // The cache is emptied as a whole once it has passed its size. Texts that failed to decode are
    // kept too, so they are not parsed again at each repaint.
    if (cache.size() > kCacheSize) cache.clear();
    auto r = decode(*data);
    cache.insert(key, r);
    return r;
}

std::optional<GcallRecord> gcallRecordOf(const Json& message) {
    if (kinds::contentType(message) != 110) return std::nullopt;
    return parseGcallRecordData(kinds::customData(message));
}

QString gcallRecordText(const GcallRecord& record) {
    // A count of 0, which also stands for a missing or unusable one, reads the same as 1: nobody
    // else joined.
    if (record.count <= 1) return i18n::t("gcall.record.noAnswer");
    return i18n::t("gcall.record.done", {{"time", gcallDuration(record.secs)}, {"n", record.count}});
}

std::optional<QString> gcallRecordSummary(const Json& message) {
    const auto record = gcallRecordOf(message);
    if (!record) return std::nullopt;
    return gcallRecordText(*record);
}

// 89 seconds give 1 minute and 90 give 2. 3570 seconds round up to 60 minutes and so read as one
// hour, and 5400 give 1 hour 30. Negative input counts as 0 and still reads as 1 minute.
QString gcallDuration(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    // Nearest minute, halves up; a call always lasted at least one.
    const qint64 minutes = std::max<qint64>(1, (s + 30) / 60);
    const qint64 h = minutes / 60, m = minutes % 60;
    if (h == 0) return i18n::t("gcall.dur.min", {{"n", m}});
    if (m == 0) return i18n::t("gcall.dur.hour", {{"h", h}});
    return i18n::t("gcall.dur.hourMin", {{"h", h}, {"m", m}});
}

}  // namespace fenk::gcalls::gcall_record

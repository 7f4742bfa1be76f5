/*
 * Reads display texts out of a scheduled message's JSON and builds the drafts that create one. The
 * readers answer an empty string for a missing or mistyped field, so callers need no checks of
 * their own. mediaDrafts writes the caption into the same options field that caption reads.
 */
#include "im/pipeline/scheduled_drafts.h"

namespace fenk::scheduled_msgs {

namespace {
QString textAt(const Json& obj, const char* key) {
    // The order matters: indexing a const Json with a key it lacks is undefined, so contains must
    // come first.
    if (!obj.is_object() || !obj.contains(key) || !obj[key].is_string()) return {};
    return qstr(obj[key].get<std::string>());
}
}  // namespace

bool sending(const ScheduledMsg& m) {
    return m.status == QLatin1String("sending");
}

QString caption(const ScheduledMsg& m) {
    if (m.ex.isEmpty()) return {};
    // With exceptions off, bad JSON gives a discarded value, which is no object, so textAt answers
    // empty.
    const Json ex = Json::parse(sstr(m.ex), nullptr, false);
    return textAt(ex, "caption");
}

QString fileName(const ScheduledMsg& m) {
    return m.contentType == 105 ? textAt(m.content, "fileName") : QString();
}

QString text(const ScheduledMsg& m) {
    if (m.contentType == 101) return textAt(m.content, "content");
    if (m.contentType == 114) return textAt(m.content, "text");
    return caption(m);
}

QString thumb(const ScheduledMsg& m) {
    if (m.contentType == 104) return textAt(m.content, "snapshotUrl");
    if (m.contentType != 102) return {};
    for (const char* key : {"snapshotPicture", "sourcePicture", "bigPicture"}) {
        if (!m.content.contains(key)) continue;
        // A picture with an empty or missing url does not end the search; the next key is tried.
        const QString url = textAt(m.content[key], "url");
        if (!url.isEmpty()) return url;
    }
    return {};
}

ScheduleDraft textDraft(const QString& text, const std::optional<imsdk::ImMessage>& quoted) {
    if (!quoted) return {101, Json{{"content", sstr(text)}}, {}};
    return {114, Json{{"text", sstr(text)}, {"quoteMessage", quoted->json()}}, {}};
}

QList<ScheduleDraft> mediaDrafts(const QList<std::pair<qint64, Json>>& items,
                                 const QString& caption) {
    const QString trimmed = caption.trimmed();
    QList<ScheduleDraft> out;
    for (const auto& [type, content] : items) {
        ScheduleDraft d{type, content, {}};
        // out is empty just for the first item, so one caption is not repeated under each picture.
        // With no items the caption is dropped.
        if (out.isEmpty() && !trimmed.isEmpty())
            d.ex = qstr(Json{{"caption", sstr(trimmed)}}.dump());
        out.append(std::move(d));
    }
    return out;
}

bool scheduleTimeOk(const QDateTime& time, const QDateTime& now) {
    // Both limits are inclusive: 60,000 ms ahead passes, 59,999 does not. An invalid time gives 0
    // from msecsTo and so fails.
    const qint64 ahead = now.msecsTo(time);
    return ahead >= kMinAheadSecs * 1000 && ahead <= kMaxAheadSecs * 1000;
}

}  // namespace fenk::scheduled_msgs

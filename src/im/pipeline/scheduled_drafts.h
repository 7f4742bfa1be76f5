#pragma once
// What the chat screen shows of a scheduled message and what it sends to
// schedule one: drafts from text, quotes and uploaded media, and the window
// of acceptable times.
#include "api/records/scheduled_msg.h"
#include "imsdk/im_types.h"

#include <QDateTime>
#include <QList>
#include <optional>
#include <utility>

namespace fenk::scheduled_msgs {

constexpr qint64 kMinAheadSecs = 60;
constexpr qint64 kMaxAheadSecs = 365LL * 24 * 3600;  // 31,536,000

bool sending(const ScheduledMsg& m);
QString caption(const ScheduledMsg& m);   // "caption" of the options JSON
QString fileName(const ScheduledMsg& m);  // files only
QString text(const ScheduledMsg& m);      // text, quote text, else the caption
QString thumb(const ScheduledMsg& m);     // video snapshot or first picture url

ScheduleDraft textDraft(const QString& text, const std::optional<imsdk::ImMessage>& quoted);
// One draft per (content type, content); the trimmed caption rides on the first.
QList<ScheduleDraft> mediaDrafts(const QList<std::pair<qint64, Json>>& items,
                                 const QString& caption);
// Not before now + 60 s and not after now + 365 days.
bool scheduleTimeOk(const QDateTime& time, const QDateTime& now);

}  // namespace fenk::scheduled_msgs

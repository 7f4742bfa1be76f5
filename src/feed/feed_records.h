#pragma once
// The small records of the notes feed that arrive inside other replies: the
// music of a note or story, and a post's place in a collection. Readers never
// fail: odd input reads as empty text or 0. (Track and CollSummary live with
// the REST client's records, api/records/feed_records.h.)
#include "api/records/feed_records.h"
#include "util/json.h"

#include <QList>
#include <QString>

namespace fenk::feed {

using api::CollSummary;
using api::Track;

// The background music of a feed note or a story.
struct NoteMusic {
    QString id{};     // the Track to play
    QString title{};  // shown as "♪ " + title; never written back
    qint64 start = 0; // ms into the track where playback starts and restarts
    qint64 vol = 0;   // percent: the video's own sound while this music plays
    qint64 mvol = 0;  // percent: the music's volume

    static NoteMusic fromJson(const Json& j);
    Json toJson() const;  // {"id", "start", "vol", "mvol"}
    bool operator==(const NoteMusic&) const = default;
};

// A percentage as a player volume: clamp(p, 0, 100) / 100.
double volumeOf(qint64 percent);

// A post's place in a collection ("coll" of a post).
struct CollRef {
    QString id{}, name{};
    qint64 index = 0;  // 1-based; index == total for the last post
    qint64 total = 0;
    static CollRef fromJson(const Json& j);
    bool hasNext() const { return index < total; }
};

enum class RowKind { mine, friend_, following, public_ };
// "RowKind.mine", "RowKind.friend", ...
QString toString(RowKind kind);

// One entry of the stories row.
template <typename T>
struct RowEntry {
    QString key{};  // the user id
    RowKind kind = RowKind::friend_;
    QList<T> value{};
    bool unseen = false;
};

}  // namespace fenk::feed

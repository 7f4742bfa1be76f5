#pragma once
// Small records of the notes feed and music replies, read leniently.
#include "util/json.h"

#include <QList>
#include <QString>

namespace fenk::api {

// One background music track.
struct Track {
    QString id{}, title{}, category{}, url{};
    qint64 dur = 0;
    static Track fromJson(const Json& j);
};

// A collection of feed notes as lists show it.
struct CollSummary {
    QString id{}, name{}, cover{};
    qint64 count = 0;
    static CollSummary fromJson(const Json& j);
};

struct TopicCount {
    QString name{};
    qint64 count = 0;
    // Object entries of a list; anything else reads as empty.
    static QList<TopicCount> listFrom(const Json& value);
};

}  // namespace fenk::api

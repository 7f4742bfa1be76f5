#pragma once
// Replies of the favorites, announcement and link-preview endpoints.
#include "util/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace fenk::api {

// A saved item.
struct Favorite {
    QString id, kind, summary;
    QString from;                        // payload "from"
    Json message = Json::object();       // payload "message"
    std::optional<QDateTime> createdAt;  // local time
    // A "payload" or "message" present but not an object throws BadReply.
    static Favorite fromJson(const Json& j);
};

// The card under a message that holds a link.
struct LinkPreview {
    QString title, description;
    QString image;  // only images served by the back end: its origin + the path
    QString site;
    static LinkPreview fromJson(const Json& j);
};

// A notice the operators publish to all users.
struct Announcement {
    QString id, title, body;
    static Announcement fromJson(const Json& j);
};

}  // namespace fenk::api

#pragma once
// What travels on a note's live channel: selections, the clients present,
// and the six events of the stream, each read leniently from its JSON (a
// wrong-typed field reads as empty, 0 or false; it never ends the session).
#include "notes/delta/delta.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace fenk::notes {

// A document range in positions (UTF-16 code units, an embed counts 1).
struct NoteSel {
    qint64 index = 0;
    qint64 length = 0;  // 0 for a bare caret

    bool operator==(const NoteSel&) const = default;
    QString toString() const;
    Json toJson() const;
    // An object gives a selection (missing keys read 0); anything else none.
    static std::optional<NoteSel> fromJson(const Json& value);
};

struct LiveUser {
    QString cid{};
    QString user{};  // the owner's user id; empty when unknown
    std::optional<NoteSel> sel{};
};

struct LiveHello {
    qint64 v = 0;
    std::optional<Delta> delta{};  // the whole note when not resuming
    QString role{};                // "owner", "edit", "view", ...
    QList<LiveUser> users{};
    bool resume = false;
};

struct LiveOp {
    qint64 v = 0;
    Delta delta{};
    QString user{};
    QString cid{};
};

struct LivePresence {
    QString cid{};
    QString user{};
    std::optional<NoteSel> sel{};
    bool gone = false;
};

struct LiveMeta {
    QString title{};
    QString editedBy{};
    QStringList tags{};
};

// An inline comment was added, changed or deleted. The comment object is
// handed on as it came; its record belongs to the comments feature.
struct LiveComment {
    QString op{};
    Json comment{};
};

struct LiveBye {};

using LiveEvent = std::variant<LiveHello, LiveOp, LivePresence, LiveMeta, LiveComment, LiveBye>;

// An event text is at most this long (a whole note travels in a hello).
constexpr qsizetype kMaxLiveEventChars = 8 * 1024 * 1024;

// The event of one event text; nullopt for text that is not a JSON object,
// an unknown or missing "type", or a comment event without an object comment.
std::optional<LiveEvent> parseLiveEvent(const QString& text);

// The JSON text of an event, as the server writes it (the inverse of parse).
Json liveEventJson(const LiveEvent& event);

}  // namespace fenk::notes

#pragma once
// The records of group calls as the back end sends them ("/gcalls" replies
// and "fenk.gcall" notices), their readers, and the failure codes with their
// display texts. Every reader is total: a malformed reply reads as empty
// values, never as a failure.
#include "util/json.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace fenk::gcalls {

// One participant of a running call.
struct GcallPeer {
    QString uid{};
    bool mic = true;
    bool cam = false;
    bool screen = false;
    QStringList kinds{};  // what it publishes at the relay: "audio", "video", "screen"
    qint64 joinedAt = 0;  // ms; a new value is a new stay in the call

    static GcallPeer fromJson(const Json& map);
};

// The server's view of one running call.
struct GcallView {
    QString callID{};
    QString groupID{};
    QString media = QStringLiteral("voice");
    QString starter{};
    qint64 createdAt = 0;
    int max = 0;
    std::vector<GcallPeer> participants{};
    int count = 0;

    // None unless an object (or its JSON text) with a non-empty "callID".
    static std::optional<GcallView> fromJson(const Json& value);
    const GcallPeer* peer(const QString& uid) const;
    const GcallPeer* sharer() const;
    // count, or the number listed when the server gave none.
    int people() const { return count > 0 ? count : int(participants.size()); }
};

struct GcallGroup {
    std::optional<GcallView> call{};
    bool adminOnly = false;
    bool canStart = true;
    int maxPeople = 0;
    int maxVideo = 0;

    static GcallGroup fromJson(const Json& reply);
};

struct GcallEvent {
    QString kind{};  // "ring", "joined", "declined", "update", "ended"
    QString callID{};
    QString groupID{};
    QString from{};
    QString media = QStringLiteral("voice");
    QString forUser{};
    std::optional<GcallView> call{};
    int secs = 0;
    int count = 0;
    int ringSeconds = 0;

    static GcallEvent fromJson(const Json& data);
};

namespace gcall_models {

// The value readers every record uses (exposed for their tests).
QString readStr(const Json& v);
qint64 readInt(const Json& v);
// Seconds below 1e11 become milliseconds; anything else is already ms.
qint64 readMs(const Json& v);
// An object as it is, a text decoded (size- and depth-limited); else null.
Json readObj(const Json& v);

// A business-notice text -> its group-call event, or none.
std::optional<GcallEvent> parseGcallNotice(const std::string& text);
std::optional<GcallEvent> parseGcallNotice(const Json& value);

// The short code of a failed request ("full", "ended", "other_device", ...);
// "" when it is none of them or not a back-end refusal.
QString gcallErrCode(std::exception_ptr error);
// A code's display text, with the limits the full texts name.
QString gcallCodeText(const QString& code, int maxVideo, int max = 0);
// The display text of a failed request; the body's "max"/"maxVideo" win.
QString gcallErrText(std::exception_ptr error, int max = 0, int maxVideo = 0);

}  // namespace gcall_models
}  // namespace fenk::gcalls

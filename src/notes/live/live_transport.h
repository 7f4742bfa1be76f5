#pragma once
// What the live session needs of the back end, and its failure classes:
// LiveGone (the note or the right to it is gone: stop), OpsRejected (an edit
// was refused: reload the whole note) and OpsRetry (not taken for a passing
// reason: reconnect and send again). Other failures (network, time-outs)
// pass through as the HTTP client raises them.
#include "notes/delta/delta.h"
#include "notes/live/live_events.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace fenk::notes {

struct LiveGone : std::exception {
    const char* what() const noexcept override { return "the note is gone"; }
};
struct OpsRejected : std::exception {
    const char* what() const noexcept override { return "the edit was refused"; }
};
struct OpsRetry : std::exception {
    const char* what() const noexcept override { return "the edit was not taken"; }
};

// An open event stream; destroying it stops reading (no handler runs after).
class LiveSubscription {
public:
    virtual ~LiveSubscription() = default;
};

struct LiveStreamHandlers {
    std::function<void(const QString& eventText)> onEvent;
    std::function<void(std::exception_ptr)> onError;  // the stream is over after it
    std::function<void()> onEnd;
};

class LiveTransport {
public:
    virtual ~LiveTransport() = default;
    // since: replay the operations after this revision (0 included: a new
    // note's session resumes from 0); none asks for the whole note.
    virtual std::unique_ptr<LiveSubscription> connect(const QString& noteID, const QString& cid,
                                                      std::optional<qint64> since,
                                                      LiveStreamHandlers handlers) = 0;
    virtual QCoro::Task<void> postOps(QString noteID, qint64 base, Delta delta, QString cid) = 0;
    virtual QCoro::Task<void> presence(QString noteID, QString cid, std::optional<NoteSel> sel) = 0;
    // The note's current revision on the server.
    virtual QCoro::Task<qint64> version(QString noteID) = 0;
};

}  // namespace fenk::notes

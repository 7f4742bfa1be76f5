#pragma once
// Keeps one editor's edits in step with the server's single sequence of
// accepted operations. At most one local delta is in flight (outstanding);
// edits made meanwhile are composed into one waiting buffer, sent after the
// acknowledgement. Remote operations are transformed past what is pending.
// No timers, no input or output: the live session feeds it.
#include "notes/delta/delta.h"

#include <optional>
#include <variant>

namespace fenk::notes {

struct OtStale {};  // already applied: ignore
struct OtGap {};    // revisions were missed: reconnect and catch up
struct OtAck {      // the in-flight delta was accepted; send this one next (if any)
    std::optional<Delta> next{};
};
struct OtRemote {   // another client's operation, ready for the local document
    Delta delta{};
};
using OtResult = std::variant<OtStale, OtGap, OtAck, OtRemote>;

class OtClient {
public:
    explicit OtClient(QString cid) : cid_(std::move(cid)) {}

    // Records a local edit; the delta returned (the one now in flight) must
    // be sent now, none otherwise. Valid until the next call.
    const Delta* local(const Delta& delta);
    // Takes operation v of the server's sequence.
    OtResult receive(qint64 v, const Delta& delta, const QString& cid);
    // Forgets what is pending and restarts at v; true when something was dropped.
    bool reset(qint64 v);

    const QString& cid() const { return cid_; }
    qint64 rev = 0;
    std::optional<Delta> outstanding;
    std::optional<Delta> buffer;

private:
    QString cid_;
};

}  // namespace fenk::notes

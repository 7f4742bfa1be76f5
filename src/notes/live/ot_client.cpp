/*
 * Moves one revision at a time and rebases the in-flight and the waiting delta over each foreign
 * operation, so both still apply on top of the server's state.
 */
#include "notes/live/ot_client.h"

#include "notes/delta/delta_algebra.h"

namespace fenk::notes {

const Delta* OtClient::local(const Delta& delta) {
    if (delta.empty()) return nullptr;
    if (!outstanding) {
        outstanding = delta;
        return &*outstanding;
    }
    buffer = buffer ? compose(*buffer, delta) : delta;
    return nullptr;
}

OtResult OtClient::receive(qint64 v, const Delta& delta, const QString& cid) {
    // At rev 7, operation 7 is stale and 9 is a gap; only 8 gets past both checks and changes
    // state.
    if (v <= rev) return OtStale{};
    if (v != rev + 1) return OtGap{};
    rev = v;
    if (cid == cid_ && outstanding) {
        // A buffer that cancelled itself out is nothing to send.
        outstanding = (buffer && !buffer->empty()) ? std::move(buffer) : std::nullopt;
        buffer.reset();
        return OtAck{outstanding};
    }
    Delta incoming = delta;
    if (outstanding) {
        // Both transforms need the old outstanding, so the remote side is computed before it is
        // overwritten; the buffer then meets the operation already moved past outstanding.
        Delta remote = transform(*outstanding, incoming, false);
        outstanding = transform(incoming, *outstanding, true);
        incoming = std::move(remote);
        if (buffer) {
            Delta remoteAfterBuffer = transform(*buffer, incoming, false);
            buffer = transform(incoming, *buffer, true);
            incoming = std::move(remoteAfterBuffer);
        }
    }
    return OtRemote{std::move(incoming)};
}

bool OtClient::reset(qint64 v) {
    const bool dropped = outstanding.has_value() || buffer.has_value();
    outstanding.reset();
    buffer.reset();
    rev = v;
    return dropped;
}

}  // namespace fenk::notes

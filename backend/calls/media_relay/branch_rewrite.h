#pragma once
// What a subscriber's branch of a track does to each packet: the payload
// type, SSRC and caps its connection expects. A branch outlives the track it
// first carried (its media section stays in the subscriber's connection and
// is taken by the next track of the same kind), so when the publisher behind
// it changes, the numbering continues where the subscriber's side left off,
// the clock moves on by the time that passed, and a picture starts on a key
// frame: to the subscriber it is one stream that paused.
#include <gst/gst.h>

#include <atomic>

namespace fenk::backend::relay {

struct BranchRewrite {
    guint8 pt = 0;
    guint32 ssrc = 0;
    GstCaps* caps = nullptr;  // owned by the branch
    int clockRate = 0;
    bool video = false;
    // Set on the UI thread when another publisher's packets come next.
    std::atomic<bool> rebase{false};

    // The branch's streaming thread only.
    bool sent = false;
    bool joining = false;  // rebased: the next packet (a picture: key frame) starts anew
    guint16 lastSeq = 0, seqDelta = 0;
    guint32 lastTs = 0, tsDelta = 0;
    gint64 lastAtUs = 0;
};

// Rewrites what leaves the branch's queue (buffers, lists and caps).
void installRewrite(GstPad* queueOut, BranchRewrite* rewrite);
// The branch takes whatever the tee carries (see the .cpp).
void installAnyCaps(GstPad* queueIn);

}  // namespace fenk::backend::relay

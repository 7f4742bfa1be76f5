#include "backend/calls/media_relay/branch_rewrite.h"

#include "backend/calls/media_relay/vp8_key.h"

#include <gst/rtp/gstrtpbuffer.h>

#include <algorithm>

namespace fenk::backend::relay {
namespace {

// False: the packet is left out (a picture waiting for its key frame).
bool rewriteBuffer(GstBuffer* buffer, BranchRewrite& r) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp)) return true;
    if (r.rebase.exchange(false)) r.joining = true;
    if (r.joining) {
        const auto* payload = static_cast<const guint8*>(gst_rtp_buffer_get_payload(&rtp));
        if (r.video && !vp8KeyFrameStart(payload, gst_rtp_buffer_get_payload_len(&rtp))) {
            gst_rtp_buffer_unmap(&rtp);
            return false;
        }
        r.joining = false;
        // The new publisher's first packet: offsets that join its numbering
        // and clock to what this branch sent before.
        if (r.sent) {
            const gint64 gapUs = std::max<gint64>(g_get_monotonic_time() - r.lastAtUs, 1000);
            r.seqDelta = guint16(r.lastSeq + 1 - gst_rtp_buffer_get_seq(&rtp));
            r.tsDelta = r.lastTs + guint32(gapUs * r.clockRate / 1'000'000) - gst_rtp_buffer_get_timestamp(&rtp);
        }
    }
    const guint16 seq = guint16(gst_rtp_buffer_get_seq(&rtp) + r.seqDelta);
    const guint32 ts = gst_rtp_buffer_get_timestamp(&rtp) + r.tsDelta;
    gst_rtp_buffer_set_seq(&rtp, seq);
    gst_rtp_buffer_set_timestamp(&rtp, ts);
    gst_rtp_buffer_set_payload_type(&rtp, r.pt);
    gst_rtp_buffer_set_ssrc(&rtp, r.ssrc);
    gst_rtp_buffer_unmap(&rtp);
    r.sent = true;
    r.lastSeq = seq;
    r.lastTs = ts;
    r.lastAtUs = g_get_monotonic_time();
    return true;
}

GstPadProbeReturn rewrite(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* r = static_cast<BranchRewrite*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* b = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = b;
        if (!rewriteBuffer(b, *r)) return GST_PAD_PROBE_DROP;
    } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        GST_PAD_PROBE_INFO_DATA(info) = list;
        // Only a list's first packet can be left out (none is after one passed): the list goes whole.
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            if (!rewriteBuffer(gst_buffer_list_get_writable(list, i), *r)) return GST_PAD_PROBE_DROP;
    } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* e = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(e) == GST_EVENT_CAPS) {
            gst_event_unref(e);
            GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(r->caps);
        }
    }
    return GST_PAD_PROBE_OK;
}

// Each branch hands its subscriber caps of its own (see rewrite), so it takes
// whatever the tee carries: caps questions stop here instead of intersecting
// the payload types of every subscriber (which leaves nothing in common).
GstPadProbeReturn anyCaps(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstQuery* q = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(q) == GST_QUERY_CAPS) {
        GstCaps* filter = nullptr;
        gst_query_parse_caps(q, &filter);
        GstCaps* result = filter ? gst_caps_ref(filter) : gst_caps_new_any();
        gst_query_set_caps_result(q, result);
        gst_caps_unref(result);
        return GST_PAD_PROBE_HANDLED;
    }
    if (GST_QUERY_TYPE(q) == GST_QUERY_ACCEPT_CAPS) {
        gst_query_set_accept_caps_result(q, TRUE);
        return GST_PAD_PROBE_HANDLED;
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace

void installRewrite(GstPad* queueOut, BranchRewrite* rewriteState) {
    gst_pad_add_probe(queueOut,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &rewrite, rewriteState, nullptr);
}

void installAnyCaps(GstPad* queueIn) {
    gst_pad_add_probe(queueIn, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &anyCaps, nullptr, nullptr);
}

}  // namespace fenk::backend::relay

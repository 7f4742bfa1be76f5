/*
 * Registers a GStreamer audio sink whose render can block a streaming thread on demand. A test
 * sets a process-wide count of holds; render takes one for a buffer and waits on the element's
 * condition until unlock raises the flushing flag, which stays up until unlockStop. The static
 * class only installs the element, ranks it and reads these shared atomics, so it needs no pointer
 * to the sink a pipeline created.
 */
#include "stalling_sink.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <atomic>

namespace fenk::test {
namespace {

std::atomic<int> holdsLeft{0};
std::atomic<bool> holdingNow{false};
// This is not reset when a sink is installed, so a test should compare it with a reading taken
// beforehand.
std::atomic<int> freedCount{0};

struct FenkStallingSink {
    // The parent instance must stay first, because the casts between GstBaseSink and this struct
    // rely on both having the same address.
    GstBaseSink parent;
    GMutex lock;
    GCond released;
    bool flushing;
};
struct FenkStallingSinkClass {
    GstBaseSinkClass parent;
};

G_DEFINE_TYPE(FenkStallingSink, fenk_stalling_sink, GST_TYPE_BASE_SINK)

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                            GST_STATIC_CAPS("audio/x-raw"));

FenkStallingSink* self(GstBaseSink* sink) {
    return reinterpret_cast<FenkStallingSink*>(sink);
}

GstFlowReturn render(GstBaseSink* sink, GstBuffer*) {
    int left = holdsLeft.load();
    // A failed exchange reloads left, so two sinks can't take the same hold. After holdNext(1),
    // one buffer moves the count from 1 to 0 and waits, and the next returns at once.
    while (left > 0 && !holdsLeft.compare_exchange_weak(left, left - 1)) {
    }
    if (left <= 0) return GST_FLOW_OK;
    FenkStallingSink* s = self(sink);
    holdingNow = true;
    g_mutex_lock(&s->lock);
    while (!s->flushing) g_cond_wait(&s->released, &s->lock);
    g_mutex_unlock(&s->lock);
    holdingNow = false;
    ++freedCount;
    return GST_FLOW_FLUSHING;
}

gboolean unlock(GstBaseSink* sink) {
    FenkStallingSink* s = self(sink);
    g_mutex_lock(&s->lock);
    s->flushing = true;
    g_cond_broadcast(&s->released);
    g_mutex_unlock(&s->lock);
    return TRUE;
}

gboolean unlockStop(GstBaseSink* sink) {
    FenkStallingSink* s = self(sink);
    g_mutex_lock(&s->lock);
    s->flushing = false;
    g_mutex_unlock(&s->lock);
    return TRUE;
}

void finalize(GObject* object) {
    auto* s = reinterpret_cast<FenkStallingSink*>(object);
    g_mutex_clear(&s->lock);
    g_cond_clear(&s->released);
    G_OBJECT_CLASS(fenk_stalling_sink_parent_class)->finalize(object);
}

void fenk_stalling_sink_class_init(FenkStallingSinkClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    // The automatic audio sink selects factories by class, so "Sink/Audio" is needed for this one
    // to be considered.
    gst_element_class_set_static_metadata(element, "Stalling test sink", "Sink/Audio",
                                          "Holds buffers until flushed when told to", "Fenk");
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    auto* base = GST_BASE_SINK_CLASS(klass);
    base->render = render;
    base->unlock = unlock;
    base->unlock_stop = unlockStop;
}

void fenk_stalling_sink_init(FenkStallingSink* s) {
    g_mutex_init(&s->lock);
    g_cond_init(&s->released);
    s->flushing = false;
}

constexpr const char* kName = "fenkstallingsink";

}  // namespace

StallingSink::StallingSink() {
    gst_init(nullptr, nullptr);
    holdsLeft = 0;
    if (GstElementFactory* known = gst_element_factory_find(kName)) {
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(known), GST_RANK_PRIMARY + 100);
        gst_object_unref(known);
        return;
    }
    gst_element_register(nullptr, kName, GST_RANK_PRIMARY + 100, fenk_stalling_sink_get_type());
}

StallingSink::~StallingSink() {
    // This prevents new holds only; a buffer already waiting still needs unlock.
    holdsLeft = 0;
    if (GstElementFactory* known = gst_element_factory_find(kName)) {
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(known), GST_RANK_NONE);
        gst_object_unref(known);
    }
}

void StallingSink::holdNext(int times) {
    holdsLeft = times;
}

bool StallingSink::holding() {
    return holdingNow;
}

int StallingSink::freed() {
    return freedCount;
}

}  // namespace fenk::test

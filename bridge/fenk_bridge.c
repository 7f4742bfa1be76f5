/* The callbacks build their message on their own stack and post it; the
 * runtime copies it while posting. No locks, no heap: the slots are atomics
 * written by the UI thread before calls start and read once per callback. */
#include "bridge/fenk_bridge.h"

#include <stdatomic.h>

#include "engine/native_api_dl.h"

/* Turns each C callback into an array of tagged values built on the stack and passes it to the
   posting function held in g_post. The target port comes from an atomic slot, and a message is
   dropped while its port is 0 or no posting function is stored. Initialization clears the event
   ports but not the base and send ports, so event ports have to be set after it. */
static _Atomic int64_t g_basePort;
static _Atomic int64_t g_sendPort;
static _Atomic int64_t g_eventPorts[FENK_BRIDGE_EVENT_SLOTS];
static _Atomic(FenkPostValueFn) g_post;

static const char kEmpty[] = "";

/* Keeps the caller's pointer without copying, so the text must stay valid until the post returns.
   Null becomes an empty string, so the receiver gets a string in that position either way. */
static FenkValue textValue(const char* s) {
    FenkValue v;
    v.type = FenkValue_String;
    v.value.as_string = s ? s : kEmpty;
    return v;
}

static FenkValue intValue(int32_t i) {
    FenkValue v;
    v.type = FenkValue_Int64;
    v.value.as_int64 = (int64_t)i;
    return v;
}

/* The result of the post is discarded, so a callback never learns whether its message was
   accepted. */
static void postArray(int64_t port, FenkValue** items, int64_t count) {
    if (port == 0) return;
    FenkPostValueFn post = atomic_load_explicit(&g_post, memory_order_acquire);
    if (!post) return;
    FenkValue array;
    array.type = FenkValue_Array;
    array.value.as_array.length = count;
    array.value.as_array.values = items;
    (void)post(port, &array);
}

intptr_t fenk_init_runtime_api(void* data) {
    for (int i = 0; i < FENK_BRIDGE_EVENT_SLOTS; ++i)
        atomic_store_explicit(&g_eventPorts[i], 0, memory_order_release);
    FenkApiSlots slots;
    const intptr_t rc = fenk_api_dl_initialize(data, &slots);
    /* On failure the event ports are already cleared, while g_post keeps its earlier value. */
    if (rc != 0) return rc;
    atomic_store_explicit(&g_post, slots.post_value, memory_order_release);
    return 0;
}

void fenk_set_ports(int64_t basePort, int64_t sendPort) {
    atomic_store_explicit(&g_basePort, basePort, memory_order_release);
    atomic_store_explicit(&g_sendPort, sendPort, memory_order_release);
}

void fenk_set_event_port(int32_t slot, int64_t port) {
    /* The cast turns -1 into 4294967295, so one comparison rejects negative slots as well as those
       from 8 up. */
    if ((uint32_t)slot >= FENK_BRIDGE_EVENT_SLOTS) return;
    atomic_store_explicit(&g_eventPorts[slot], port, memory_order_release);
}

void fenk_base_cb(const char* operationID, int errCode, const char* errMsg, const char* data) {
    FenkValue op = textValue(operationID), code = intValue(errCode), msg = textValue(errMsg),
              body = textValue(data);
    FenkValue* items[4] = {&op, &code, &msg, &body};
    postArray(atomic_load_explicit(&g_basePort, memory_order_acquire), items, 4);
}

void fenk_send_cb(const char* operationID, int errCode, const char* errMsg, const char* data,
                  int progress) {
    FenkValue op = textValue(operationID), code = intValue(errCode), msg = textValue(errMsg),
              body = textValue(data), step = intValue(progress);
    /* Progress goes last, so the first four positions match those of the base message. */
    FenkValue* items[5] = {&op, &code, &msg, &body, &step};
    postArray(atomic_load_explicit(&g_sendPort, memory_order_acquire), items, 5);
}

/* Does not check the slot; the callers below pass constants from 0 to 7. */
static void postEvent(int slot, int event, const char* data) {
    FenkValue code = intValue(event), body = textValue(data);
    FenkValue* items[2] = {&code, &body};
    postArray(atomic_load_explicit(&g_eventPorts[slot], memory_order_acquire), items, 2);
}

/* The callback signature carries no slot number, so each slot needs a function of its own. */
void fenk_event_cb_0(int event, const char* data) {
    postEvent(0, event, data);
}
void fenk_event_cb_1(int event, const char* data) {
    postEvent(1, event, data);
}
void fenk_event_cb_2(int event, const char* data) {
    postEvent(2, event, data);
}
void fenk_event_cb_3(int event, const char* data) {
    postEvent(3, event, data);
}
void fenk_event_cb_4(int event, const char* data) {
    postEvent(4, event, data);
}
void fenk_event_cb_5(int event, const char* data) {
    postEvent(5, event, data);
}
void fenk_event_cb_6(int event, const char* data) {
    postEvent(6, event, data);
}
/* Serves the last slot; raising FENK_BRIDGE_EVENT_SLOTS would also need a further function like
   this one. */
void fenk_event_cb_7(int event, const char* data) {
    postEvent(7, event, data);
}

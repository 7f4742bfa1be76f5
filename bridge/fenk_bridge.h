/* libfenk_bridge: C callbacks the IM core calls on its own threads. Each one
 * turns its arguments into one message and posts it to one of the app's
 * receive ports; nothing else. Plain C, no Qt, no engine: the runtime's
 * posting function arrives through fenk_init_runtime_api. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define FENK_BRIDGE_EXPORT __declspec(dllexport)
#else
#define FENK_BRIDGE_EXPORT __attribute__((visibility("default")))
#endif

#define FENK_BRIDGE_EVENT_SLOTS 8

/* Clears the eight event ports, then takes the posting function from the
 * runtime's API table. 0 on success, -1 when the table's major version is not 2
 * (a post function set by an earlier success stays). */
FENK_BRIDGE_EXPORT intptr_t fenk_init_runtime_api(void* data);
FENK_BRIDGE_EXPORT void fenk_set_ports(int64_t basePort, int64_t sendPort);
/* Slots 0 to 7 (compared unsigned); others are ignored. 0 switches a port off. */
FENK_BRIDGE_EXPORT void fenk_set_event_port(int32_t slot, int64_t port);

/* Posts [operationID, errCode, errMsg, data] to the base port. */
FENK_BRIDGE_EXPORT void fenk_base_cb(const char* operationID, int errCode, const char* errMsg,
                                     const char* data);
/* Posts [operationID, errCode, errMsg, data, progress] to the send port. */
FENK_BRIDGE_EXPORT void fenk_send_cb(const char* operationID, int errCode, const char* errMsg,
                                     const char* data, int progress);
/* Each posts [event, data] to its own event port. */
FENK_BRIDGE_EXPORT void fenk_event_cb_0(int event, const char* data);
FENK_BRIDGE_EXPORT void fenk_event_cb_1(int event, const char* data);
FENK_BRIDGE_EXPORT void fenk_event_cb_2(int event, const char* data);
FENK_BRIDGE_EXPORT void fenk_event_cb_3(int event, const char* data);
FENK_BRIDGE_EXPORT void fenk_event_cb_4(int event, const char* data);
FENK_BRIDGE_EXPORT void fenk_event_cb_5(int event, const char* data);
FENK_BRIDGE_EXPORT void fenk_event_cb_6(int event, const char* data);
FENK_BRIDGE_EXPORT void fenk_event_cb_7(int event, const char* data);

#ifdef __cplusplus
}
#endif

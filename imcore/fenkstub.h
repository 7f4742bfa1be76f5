/* Control interface of the stand-in IM core, for tests only. These exports
 * carry the prefix fenkstub_ so they can never be mistaken for the core's own
 * functions. Texts returned as char* are released with fenkstub_free. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Scripts the next answer of one core function (queued per function):
 * {"errCode", "errMsg", "data", "null" (sync: return a null pointer),
 *  "progress": [..] (send steps), "delayMs", "hold" (wait for fenkstub_release),
 *  "beforeReturn" (answer before the C function returns), "silent" (never answer),
 *  "answers" (repeat the answer)}. Returns 0, or -1 for text that is not a JSON object. */
int fenkstub_script(const char* function, const char* scriptJson);
/* Lets held answers of function go (null or "" releases all). */
void fenkstub_release(const char* function);
/* Calls received so far, [{"fn": name, "args": {param: value}}], of one
 * function or all (null or ""). Callback addresses appear as numbers. */
char* fenkstub_calls(const char* function);
/* Raises a listener event from the core's event thread. Listener names: "conn",
 * "user", "friend", "group", "conversation", "advancedMsg", "customBusiness",
 * "upload". Returns -1 for an unknown name. */
int fenkstub_emit(const char* listener, int event, const char* data);
/* Starts threads that each call the listener count times at once, for stress tests. */
int fenkstub_burst(const char* listener, int event, const char* data, int count, int threads);
/* A message that arrived from someone: completed, stored and announced as a
 * core does (new message, conversation changed or new, total unread). Returns
 * the stored record, or {"error": text}. */
char* fenkstub_receive(const char* messageJson);
/* Puts records into the signed-in user's store: {"users", "friends",
 * "friendRequests", "blacklist", "groups" (each may hold "members"),
 * "conversations", "messages"}. Returns "" or an error text. */
char* fenkstub_seed(const char* json);
/* {"inited", "selfID", "loginStatus", "storePath"} */
char* fenkstub_state(void);
/* The core functions this library exports, one name a line. */
char* fenkstub_exports(void);
/* 1 when no answer, event or burst is pending within timeoutMs, else 0. */
int fenkstub_wait_idle(int timeoutMs);
/* Forgets scripts, calls, listeners, configuration and the session. */
void fenkstub_reset(void);
void fenkstub_free(char* text);

#ifdef __cplusplus
}
#endif

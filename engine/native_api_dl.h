/* Header-only initialiser a native library compiles in: reads the app's
 * published API table and fills its function out. */
#pragma once
#include <string.h>

#include "native_api.h"

typedef struct {
    FenkPostValueFn post_value;
} FenkApiSlots;

/* Returns 0 on success, -1 when the table's major version is not ours. A name
 * missing from the table leaves its slot empty. */
static inline intptr_t fenk_api_dl_initialize(void* data, FenkApiSlots* out) {
    const FenkApiData* api = (const FenkApiData*)data;
    out->post_value = 0;
    if (api == 0 || api->major != FENK_API_MAJOR) return -1;
    for (const FenkApiEntry* e = api->functions; e && e->name; ++e) {
        if (strcmp(e->name, FENK_API_POST_VALUE) == 0) out->post_value = (FenkPostValueFn)e->function;
    }
    return 0;
}

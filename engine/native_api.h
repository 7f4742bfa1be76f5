/* C interface that the app hands to native libraries so they can post messages
 * to its receive ports from any thread. Plain C so libfenk_bridge (and any
 * other native library) can use it without linking the engine.
 *
 * Layout is part of the ABI: a value is a 32-bit type tag followed, at offset 8,
 * by its payload; the API data is a 32-bit major version at offset 0 followed,
 * at offset 8, by a table of (name, function) pairs ending with a null name. */
#pragma once
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FENK_API_MAJOR 2
#define FENK_API_MINOR 0

typedef int64_t FenkPort;

typedef enum {
    FenkValue_Null = 0,
    FenkValue_Bool = 1,
    FenkValue_Int32 = 2,
    FenkValue_Int64 = 3,
    FenkValue_Double = 4,
    FenkValue_String = 5,
    FenkValue_Array = 6,
    FenkValue_Bytes = 7,
} FenkValueType;

typedef struct FenkValue {
    int32_t type; /* FenkValueType */
    union {
        bool as_bool;
        int32_t as_int32;
        int64_t as_int64;
        double as_double;
        const char* as_string; /* zero-terminated UTF-8 */
        struct {
            int64_t length;
            struct FenkValue** values;
        } as_array;
        struct {
            int64_t length;
            const uint8_t* values;
        } as_bytes;
    } value;
} FenkValue;

/* Copies the whole message before returning; safe from any thread.
 * Returns false when the port is unknown or closed. */
typedef bool (*FenkPostValueFn)(FenkPort port, FenkValue* message);

typedef struct {
    const char* name;
    void (*function)(void);
} FenkApiEntry;

typedef struct {
    int32_t major;
    int32_t minor;
    const FenkApiEntry* functions; /* ends with { NULL, NULL } */
} FenkApiData;

/* Function names published in the table. */
#define FENK_API_POST_VALUE "Fenk_PostValue"

#ifdef __cplusplus
}
#endif

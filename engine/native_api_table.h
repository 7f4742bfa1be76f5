#pragma once
// The versioned C function table (engine/native_api.h) that the app hands to
// native libraries, e.g. libfenk_bridge's initialiser calls
// fenk_api_dl_initialize(fenk::nativeApiData(), &slots).
#include "engine/native_api.h"

namespace fenk {

// Points to a FenkApiData of major FENK_API_MAJOR that lives for the process.
void* nativeApiData();

}  // namespace fenk

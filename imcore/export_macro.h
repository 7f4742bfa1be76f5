#pragma once
// Marks the core's exported C functions (the library hides everything else).
#if defined(_WIN32)
#define FENK_IMCORE_EXPORT __declspec(dllexport)
#else
#define FENK_IMCORE_EXPORT __attribute__((visibility("default")))
#endif

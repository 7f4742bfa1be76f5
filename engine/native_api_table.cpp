/*
 * Publishes Fenk_PostValue in a static table ending with a null name; callers get its address as
 * an untyped pointer.
 */
#include "engine/native_api_table.h"

#include "engine/receive_port.h"

namespace fenk {

namespace {
const FenkApiEntry kFunctions[] = {
    {FENK_API_POST_VALUE, reinterpret_cast<void (*)(void)>(&Fenk_PostValue)},
    {nullptr, nullptr},
};
const FenkApiData kApi = {FENK_API_MAJOR, FENK_API_MINOR, kFunctions};
}  // namespace

void* nativeApiData() {
    return const_cast<FenkApiData*>(&kApi);
}

}  // namespace fenk

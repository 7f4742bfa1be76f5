// Group-call notices and replies from the server: any text gives an event,
// a view or none, never a crash.
#include "gcalls/gcall_models.h"

#include <cstdint>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto e = gcalls::gcall_models::parseGcallNotice(text))
        if (e->call) (void)e->call->people();
    const Json parsed = Json::parse(text, nullptr, false);
    if (auto v = gcalls::GcallView::fromJson(parsed)) (void)v->sharer();
    (void)gcalls::GcallGroup::fromJson(parsed);
    return 0;
}

// Call notices and one-to-one and group call records from the server: any
// text gives an event, a record or none, never a crash.
#include "calls/call_event.h"
#include "calls/call_record.h"
#include "gcalls/gcall_record.h"

#include <cstdint>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto e = calls::call_service::parseCallNotice(text)) (void)e->kind.size();
    if (auto r = calls::call_record::parseCallRecordData(text))
        (void)calls::call_record::callRecordText(*r, true);
    const Json message = {{"contentType", 110}, {"sendID", "u1"}, {"customElem", {{"data", text}}}};
    (void)calls::call_record::callRecordSummary(message, std::optional<QString>(QStringLiteral("u1")));
    if (auto g = gcalls::gcall_record::parseGcallRecordData(text)) (void)gcalls::gcall_record::gcallRecordText(*g);
    (void)gcalls::gcall_record::gcallRecordSummary(message);
    return 0;
}

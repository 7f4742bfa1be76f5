// The relay's frame reader: a text frame is either refused with a reason or
// read as an object, and the reply built from it can always be written out.
// A frame cut inside a character (a fragment) is refused, never misread; a
// sent message's size check walks any message without fault.
#include "backend/messaging/relay_frame.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto frame = backend::relay_frame::read(text, &error);
    if (!frame) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (const auto message = frame->find("message"); message != frame->end()) {
        const auto refused = backend::relay_frame::sizeRefusal(*message);
        if (refused && refused->empty()) std::abort();
    }
    if (backend::relay_frame::utf16Units(text) > qsizetype(size)) std::abort();
    // The relay copies the id and parts of the frame into replies and pushes.
    const Json reply = backend::relay_frame::reply(Json{{"errCode", 0}, {"data", *frame}}, *frame);
    (void)reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    return 0;
}

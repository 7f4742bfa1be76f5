// The IM record readers: message and conversation records from the core's
// result texts, and the payload and notice readers over a message's texts.
#include "util/json_read.h"
#include "imsdk/im_types.h"

#include <cstdint>

using namespace fenk;

namespace {

// Calls one reader after another and throws the answers away: the check is that odd or missing
// fields cause no crash. A std::invalid_argument from here is taken by the caller's catch as a
// refusal; another type of exception would end the run as a failure.
void readMessage(const imsdk::ImMessage& m) {
    const Json& j = m.json();
    (void)kinds::contentType(j);
    (void)kinds::sendID(j);
    (void)kinds::clientMsgID(j);
    (void)kinds::seqOf(j);
    (void)kinds::exText(j);
    (void)kinds::exObject(j);
    (void)kinds::customData(j);
    (void)kinds::customPayload(j, "fenk", "fenk.bot");
    (void)m.text("textElem");
    (void)m.integer("sendTime");
    (void)m.flag("isRead");
    (void)m.real("seq");
    (void)m.object("pictureElem");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& m : imsdk::recordsFromText<imsdk::ImMessage>(text)) readMessage(m);
    } catch (const std::invalid_argument&) {
    }
    // Has its own try block, so a text the list reader refuses is still tried as a single
    // conversation record.
    try {
        const auto c = imsdk::recordFromText<imsdk::ImConversation>(text);
        readMessage(c.latestMsg());
        (void)c.dump();
    } catch (const std::invalid_argument&) {
    }
    (void)kinds::decodeObject(text);
    (void)kinds::payloadObject(text);
    (void)kinds::exObject(std::optional<std::string>(text));
    return 0;
}

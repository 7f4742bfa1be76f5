// The bot payload reader and its markup: entities at any offsets and lengths
// over any text cut into blocks and runs that stay inside the text.
#include "api/records/bot_payload.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto payload = bot::parseBotPayload(text);
    if (!payload) return 0;
    const qsizetype length = payload->text.size();
    for (const BotBlock& block : bot::blocksOf(payload->text, payload->entities)) {
        if (block.start < 0 || block.end > length || block.start >= block.end) std::abort();
        for (const BotRun& run :
             bot::runsOf(payload->text, payload->entities, block.start, block.end))
            (void)run.toString();
    }
    for (const auto& row : payload->keyboard)
        for (const auto& button : row) (void)bot::safeLink(button.url);
    return 0;
}

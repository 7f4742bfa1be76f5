// The social stores' readers of back-end replies and business notices:
// moments posts, badges and notices, channel counters, pairs and streaks.
#include "api/errors.h"
#include "api/records/pair_records.h"
#include "api/records/channel_records.h"
#include "im/moments/moment_records.h"
#include "util/json_bounded.h"

#include <cstdint>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)moments::parseMomentsNotice(text);
    // The notice reader above takes the raw text, so it runs even on input that is no JSON; the
    // readers below need a parsed value and are skipped when there is none.
    const Json j = parseJsonOrDiscarded(text);
    if (j.is_discarded()) return 0;
    const auto post = moments::MomentPost::fromJson(j);
    (void)moments::withLike(post, "u", true);
    (void)moments::MomentBadge::fromJson(j);
    (void)moments::MomentSettings::fromJson(j).toJson().dump();
    (void)channels::ChannelStat::mapFrom(j);
    (void)channels::CommentPage::fromJson(j);
    (void)channels::Reactions::fromJson(j).tapped("x");
    (void)api::PairsStatus::fromJson(j);
    // BadReply is an accepted answer from this reader alone; thrown by one of the readers above,
    // it would leave the function and end the run as a failure.
    try {
        (void)api::parseStreaks(j);
    } catch (const api::BadReply&) {
    }
    return 0;
}

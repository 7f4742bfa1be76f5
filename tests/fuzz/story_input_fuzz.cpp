// Stories from outside: the feed, a story, square pages and comments from
// the server, and a story reply's data from another user's message. Any
// input reads as a record (or none), never a crash; read values stay in range.
#include "feed/story_records.h"
#include "feed/story_reply.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json j = Json::parse(text, nullptr, false);
    const auto feed = stories::StoryFeed::fromJson(j);
    for (const auto& g : feed.groups) {
        if (g.userID.isEmpty() || g.stories.isEmpty()) std::abort();
        for (const auto& s : g.stories)
            for (const auto& o : s.overlays)
                if (o.x < 0 || o.x > 1 || o.y < 0 || o.y > 1 || o.scale < 0.2 || o.scale > 5) std::abort();
    }
    (void)stories::Story::fromJson(j).media.toJson();
    (void)stories::squarePageFrom(j);
    (void)stories::StoryViewer::listFrom(j);
    (void)stories::SquareMe::fromJson(j);
    if (const auto r = stories::storyReplyFromData(text)) {
        if (r->story.isEmpty()) std::abort();
        if (const auto again = stories::storyReplyFromData(r->toData()); !again || !(*again == *r)) std::abort();
    }
    return 0;
}

// The stories feed read in one pass from the reply's text, against the
// JSON-tree reader: whatever the text, both read the same feed, or the
// one-pass reader refuses it (too deep, too large, not an object).
#include "api/errors.h"
#include "feed/story_feed_text.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    stories::StoryFeed fast;
    try {
        fast = stories::storyFeedFromText(text);
    } catch (const api::BadReply&) {
        return 0;
    }
    const Json tree = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (tree.is_discarded()) {
        // Only an empty reply reads as a feed without parsing.
        if (!text.trimmed().isEmpty()) std::abort();
        return 0;
    }
    if (!tree.is_null() && !tree.is_object()) std::abort();
    if (!(fast == (tree.is_null() ? stories::StoryFeed{} : stories::StoryFeed::fromJson(tree)))) std::abort();
    return 0;
}

#pragma once
// The stories feed read straight from the reply's text in one pass: the
// biggest reply the stories screens wait for (hundreds of friends with their
// stories), so it skips building a JSON tree and reads only the members a
// story record keeps. It reads exactly as StoryFeed::fromJson does (wrong
// types read as defaults, odd list members are skipped, the last of a
// repeated member wins); text it cannot take in one pass (very large
// numbers, say) is read through the JSON tree instead.
//
// Limits: at most kMaxFeedBytes of text and kMaxFeedDepth levels of nesting;
// more, or text that is not JSON, throws api::BadReply. An empty reply or
// null is an empty feed; any other value than an object throws BadReply.
#include "feed/story_records.h"

#include <QByteArray>

namespace fenk::stories {

inline constexpr qsizetype kMaxFeedBytes = 32 * 1024 * 1024;
inline constexpr int kMaxFeedDepth = 64;

StoryFeed storyFeedFromText(const QByteArray& text);

}  // namespace fenk::stories

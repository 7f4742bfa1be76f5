#pragma once
// The one chat message a story travels in: a viewer's reply or reaction to
// its owner, or a square story shared into any chat. An IM custom message
// (content type 110) whose data is a small JSON object of texts:
//   share:    {"type": "storyshare", "story", "owner", "thumb", "kind"}
//   reaction: {"type": "storyreply", "story", "thumb", "kind", "emoji"}
//   reply:    {"type": "storyreply", "story", "thumb", "kind", "text"}
#include "util/json_read.h"

#include <QString>

#include <optional>

namespace fenk::stories {

struct StoryReply {
    QString story{};
    QString thumb{};
    QString kind = QStringLiteral("img");  // "video" or "img"
    QString text{};
    QString emoji{};
    QString owner{};  // shares only
    bool share = false;

    bool isEmoji() const { return !emoji.isEmpty(); }
    // The message's data text.
    std::string toData() const;
    // "story.tag", then for a reply one space and the emoji or the text.
    QString summary() const;
    bool operator==(const StoryReply&) const = default;
};

// The payload of a content-type-110 message, or none.
std::optional<StoryReply> parseStoryReply(const kinds::Msg& message);
// The payload of a custom data text, or none (never throws).
std::optional<StoryReply> storyReplyFromData(const std::optional<std::string>& data);
// Older than 24 hours; a time of 0 is never stale.
bool storyReplyStale(qint64 at, qint64 nowMs);

}  // namespace fenk::stories

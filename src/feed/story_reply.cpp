/*
 * Writes a story reply, reaction or share as the JSON text of a custom chat message and reads it
 * back, with a caption and an age check for the chat. Reading runs from the cheapest test to the
 * dearest, and a payload that fails one of them gives nullopt instead of an error.
 */
#include "feed/story_reply.h"
#include "util/json_string.h"

#include "services/i18n.h"
#include "util/json_safe.h"

namespace fenk::stories {
namespace {

// Outside data is read only this far: a story reply is a few hundred bytes.
constexpr size_t kMaxData = 64 * 1024;

std::string replyField(const Json& j, std::string_view key) {
    const Json& v = jsafe::member(j, key);
    return jsafe::stringOnly(v);
}

}  // namespace

std::string StoryReply::toData() const {
    Json j = Json::object();
    j["type"] = share ? "storyshare" : "storyreply";
    j["story"] = story.toStdString();
    if (share) j["owner"] = owner.toStdString();
    j["thumb"] = thumb.toStdString();
    j["kind"] = kind.toStdString();
    if (!share) {
        if (isEmoji())
            j["emoji"] = emoji.toStdString();
        else
            j["text"] = text.toStdString();
    }
    return j.dump();
}

QString StoryReply::summary() const {
    const QString tag = i18n::t(QStringLiteral("story.tag"));
    if (share) return tag;
    return (tag + QLatin1Char(' ') + (isEmoji() ? emoji : text)).trimmed();
}

std::optional<StoryReply> storyReplyFromData(const std::optional<std::string>& data) {
    if (!data || data->size() > kMaxData) return std::nullopt;
    // A plain substring search spares other custom messages the JSON parse; the type field itself
    // is compared further down.
    if (data->find("storyreply") == std::string::npos && data->find("storyshare") == std::string::npos)
        return std::nullopt;
    // With exceptions off, broken JSON gives a discarded value, which is no object and so ends as
    // nullopt on the next line.
    const Json j = Json::parse(*data, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const std::string story = replyField(j, "story");
    if (story.empty()) return std::nullopt;
    StoryReply r;
    r.story = QString::fromStdString(story);
    r.thumb = QString::fromStdString(replyField(j, "thumb"));
    r.kind = replyField(j, "kind") == "video" ? QStringLiteral("video") : QStringLiteral("img");
    const std::string type = replyField(j, "type");
    if (type == "storyshare") {
        r.owner = QString::fromStdString(replyField(j, "owner"));
        r.share = true;
        return r;
    }
    if (type != "storyreply") return std::nullopt;
    r.emoji = QString::fromStdString(replyField(j, "emoji"));
    const QString text = QString::fromStdString(replyField(j, "text"));
    if (r.emoji.isEmpty() && text.isEmpty()) return std::nullopt;
    // An emoji wins over a text: a payload with both keeps the emoji alone, so isEmoji() is enough
    // to tell a reaction from a reply.
    if (r.emoji.isEmpty()) r.text = text;
    return r;
}

std::optional<StoryReply> parseStoryReply(const kinds::Msg& message) {
    if (kinds::contentType(message) != 110) return std::nullopt;
    if (!kinds::elem(message, "customElem")) return std::nullopt;
    return storyReplyFromData(kinds::customData(message));
}

// The limit itself still counts as fresh: with at = 1,000 the result is false at nowMs =
// 86,401,000 and true at 86,401,001. A time ahead of nowMs gives a negative difference and is not
// stale.
bool storyReplyStale(qint64 at, qint64 nowMs) {
    return at > 0 && nowMs - at > 86'400'000;
}

}  // namespace fenk::stories

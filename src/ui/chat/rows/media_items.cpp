/*
 * Turns chat messages into gallery items. Both mediaItems overloads hand their list to itemsOf,
 * which drops view-once messages unless they are asked for and calls itemOf on the rest. itemOf
 * reads the fields that belong to the content type, gets links and file paths through the checks
 * in media_sources, and gives nothing when the message has no usable full-size source. No state is
 * kept between calls.
 */
#include "ui/chat/rows/media_items.h"

#include "api/reply_reader.h"
#include "im/kinds/im_message_rules.h"
#include "imsdk/im_types.h"
#include "media/media_rules.h"
#include "ui/chat/rows/media_sources.h"

namespace fenk::ui::chat::rows {
namespace {

qint64 itemJsonInt(const Json& o, const char* key) {
    return api::integer(o, key);
}
QString itemJsonText(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
// Both sides must be at least 1, else the size is unknown. Each is capped at 1048576 before the
// cast, so a huge recorded number cannot overflow int: 3000000 x 800 becomes 1048576 x 800.
std::optional<QSize> itemSize(qint64 w, qint64 h) {
    if (w < 1 || h < 1) return std::nullopt;
    return QSize(int(std::min<qint64>(w, 1 << 20)), int(std::min<qint64>(h, 1 << 20)));
}

std::optional<media_pages::MediaItem> itemOf(const imsdk::ImMessage& m, const QString& me) {
    media_pages::MediaItem item;
    item.id = QString::fromStdString(m.clientMsgID());
    if (m.contentType() == 102) {
        const Json pic = m.pictureElem();
        const Json source = api::object(pic, "sourcePicture");
        item.thumbUrl = pictureUrl(m, false);
        // Without a full-size address the thumbnail is shown: the picture
        // stays in the list, so the gallery opens on it and not on another.
        item.url = pictureUrl(m, true);
        if (!item.url) item.url = item.thumbUrl;
        item.localPath = localPath(m, itemJsonText(pic, "sourcePath"), me);
        // A picture has one local file, which serves as thumbnail and full view; a video below has
        // separate paths for the two.
        item.thumbPath = item.localPath;
        if (source.is_object()) item.size = itemSize(itemJsonInt(source, "width"), itemJsonInt(source, "height"));
    } else if (m.contentType() == 104) {
        const Json v = m.videoElem();
        item.isVideo = true;
        item.url = fenk::media::safeMediaUrl(itemJsonText(v, "videoUrl"));
        item.thumbUrl = fenk::media::safeMediaUrl(itemJsonText(v, "snapshotUrl"));
        item.localPath = localPath(m, itemJsonText(v, "videoPath"), me);
        item.thumbPath = localPath(m, itemJsonText(v, "snapshotPath"), me);
        item.size = itemSize(itemJsonInt(v, "snapshotWidth"), itemJsonInt(v, "snapshotHeight"));
        // Clamped while still 64 bits wide, so a negative duration becomes 0 and a huge one still
        // fits int.
        item.duration = int(std::clamp<qint64>(itemJsonInt(v, "duration"), 0, 1 << 30));
    } else {
        return std::nullopt;
    }
    // A thumbnail alone is not enough: a video with a snapshot but neither a link nor a file of
    // its own is left out.
    if (!item.url && !item.localPath) return std::nullopt;
    return item;
}

// A template so that std::vector and QList share one loop without being copied into each other.
template <typename List>
QList<media_pages::MediaItem> itemsOf(const List& messages, const QString& me, bool includeOnce) {
    QList<media_pages::MediaItem> out;
    for (const imsdk::ImMessage& m : messages) {
        if (!includeOnce && burn::isOnce(m)) continue;
        if (auto item = itemOf(m, me)) out.append(std::move(*item));
    }
    return out;
}

}  // namespace

QList<media_pages::MediaItem> mediaItems(const std::vector<imsdk::ImMessage>& messages, const QString& me,
                                   bool includeOnce) {
    return itemsOf(messages, me, includeOnce);
}

QList<media_pages::MediaItem> mediaItems(const QList<imsdk::ImMessage>& messages, const QString& me,
                                   bool includeOnce) {
    return itemsOf(messages, me, includeOnce);
}

}  // namespace fenk::ui::chat::rows

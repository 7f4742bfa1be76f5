#pragma once
// Loading the latest messages of the most recently active chats into the
// per-user cache and warming their media, and the media selection shared with
// the voice pre-download of received messages.
#include "imsdk/im_types.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace fenk::prefetch {

enum class MediaKind { image, voice };

struct MediaItem {
    MediaKind kind;
    QString url;
    bool operator==(const MediaItem&) const = default;
};

constexpr int kConversations = 15;
constexpr int kMessages = 40;
constexpr qint64 kMaxVoiceBytes = 3'145'728;

// media.safeMediaUrl: the link when it points at the back end's own host.
using SafeUrl = std::function<std::optional<QString>(const QString& url)>;

std::vector<MediaItem> mediaToWarm(const std::vector<imsdk::ImMessage>& messages,
                                   const SafeUrl& safe);

// The media layer's cached download of a link (voice: kept under its voice
// file name, else as "image"). The download cache fetches each URL once.
using Download = std::function<QCoro::Task<>(const QString& url, bool voice)>;
// Warms one item through download.
QCoro::Task<> warmMedia(MediaItem item, Download download);

using Fetch = std::function<QCoro::Task<std::vector<imsdk::ImMessage>>(QString conversationID)>;
using Save = std::function<void(QString conversationID, std::vector<imsdk::ImMessage> messages)>;
using Warm = std::function<QCoro::Task<>(MediaItem item)>;

// The 15 entries with the largest time, walked from the 15th to the first.
QCoro::Task<> prefetchRecent(std::vector<std::pair<QString, qint64>> entries, Fetch fetch,
                             Save save, Warm warm, SafeUrl safe);

}  // namespace fenk::prefetch

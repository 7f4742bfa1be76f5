/*
 * Fetches the messages of recently active chats, hands them to a save function and then warms the
 * media they link to. Storage, network and link checks come in as functions, so nothing here
 * depends on the session. The work runs strictly one after another, and a failure costs only the
 * chat or the media item concerned.
 */
#include "im/session/prefetch.h"


#include <algorithm>

namespace fenk::prefetch {
namespace {

// A missing key and a value that is not a string both give an empty text.
QString textAt(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

}  // namespace

// Picks at most one voice clip and one picture per message. Without a link check nothing is
// picked, and links it rejects are left out.
std::vector<MediaItem> mediaToWarm(const std::vector<imsdk::ImMessage>& messages,
                                   const SafeUrl& safe) {
    std::vector<MediaItem> out;
    if (!safe) return out;
    for (const auto& m : messages) {
        const Json sound = m.soundElem();
        if (auto link = safe(textAt(sound, "sourceUrl"))) {
            const auto size = sound.find("dataSize");
            // A missing size counts as 0 and so passes the limit; only a stated size above
            // 3,145,728 bytes excludes a clip.
            const qint64 bytes = size != sound.end() && size->is_number() ? size->get<qint64>() : 0;
            if (bytes <= kMaxVoiceBytes) out.push_back({MediaKind::voice, *link});
        }
        const Json picture = m.pictureElem();
        QString url;
        // The first link that is not empty wins, so the larger forms serve only as a fallback for
        // the snapshot.
        for (const char* key : {"snapshotPicture", "bigPicture", "sourcePicture"}) {
            const auto p = picture.find(key);
            if (p != picture.end() && p->is_object()) url = textAt(*p, "url");
            if (!url.isEmpty()) break;
        }
        if (url.isEmpty()) continue;
        if (auto link = safe(url)) out.push_back({MediaKind::image, *link});
    }
    return out;
}

QCoro::Task<> warmMedia(MediaItem item, Download download) {
    auto downloading = download(item.url, item.kind == MediaKind::voice);
    co_await std::move(downloading);
}

QCoro::Task<> prefetchRecent(std::vector<std::pair<QString, qint64>> entries, Fetch fetch,
                             Save save, Warm warm, SafeUrl safe) {
    // Newest first, so the cut below drops the oldest: of 20 chats the 5 least recently active go.
    // Chats with equal times keep their order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (entries.size() > size_t(kConversations)) entries.resize(kConversations);
    // The most recently active chat last, so it is the last one saved.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        std::vector<imsdk::ImMessage> messages;
        try {
            auto fetching = fetch(it->first);
            messages = co_await std::move(fetching);
            save(it->first, messages);
        } catch (...) {
            // If fetching or saving fails, the media of this chat is skipped too and the next chat
            // follows.
            continue;
        }
        for (const auto& item : mediaToWarm(messages, safe)) {
            try {
                // Awaited one by one, so downloads do not pile up; a failed one does not stop the
                // rest.
                auto warming = warm(item);
                co_await std::move(warming);
            } catch (...) {
            }
        }
    }
}

}  // namespace fenk::prefetch

#pragma once
// One picture or video of a conversation as the gallery and the shared media
// page show it, and the navigation the gallery hands to a viewer.
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace fenk::ui::media_pages {

struct MediaItem {
    QString id;  // the message's client id
    std::optional<QString> url{};
    std::optional<QString> localPath{};
    std::optional<QString> thumbUrl{};
    std::optional<QString> thumbPath{};
    std::optional<QSize> size{};
    bool isVideo = false;
    int duration = 0;  // seconds; 0 when unknown
    bool operator==(const MediaItem&) const = default;
};

// Absent actions mean there is nothing in that direction.
struct MediaNav {
    QString label{};
    std::function<void()> onList{};
    std::function<void()> onPrev{};
    std::function<void()> onNext{};
};

}  // namespace fenk::ui::media_pages

#pragma once
// The picture and video viewers in the viewer frame, and the calls that show
// one alone over the current screen.
#include <qcoro/qcorotask.h>
#include <QSizeF>
#include <QString>

#include <optional>

#include "ui/media/media_item.h"

class QWidget;

namespace fenk::ui::media_pages {

class MediaFrame;

struct ImageViewerArgs {
    std::optional<QString> url{};
    std::optional<QString> localPath{};
    std::optional<QSizeF> size{};
    bool allowSave = true;
    std::optional<MediaNav> nav{};
};
MediaFrame* makeImageViewer(ImageViewerArgs args);

struct VideoViewerArgs {
    QString source;  // a local path or a web address
    std::optional<QSizeF> size{};
    bool allowSave = true;
    std::optional<MediaNav> nav{};
};
MediaFrame* makeVideoViewer(VideoViewerArgs args);

// Shows a viewer over a black barrier at 54 %; completes when it closes.
QCoro::Task<> showMediaViewer(const QWidget* context, QWidget* viewer);
void openImage(const QWidget* context, std::optional<QString> localPath, std::optional<QString> url);
void openVideo(const QWidget* context, QString source);

}  // namespace fenk::ui::media_pages

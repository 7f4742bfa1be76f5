#pragma once
// The platform pickers behind the attach tools, replaceable (tests), and the
// camera choice. Pickers that a later screen brings (location, friends,
// articles, favorites, the picture editor) are absent until it sets them.
#include <qcoro/qcorotask.h>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace fenk::ui {

enum class CameraMode { photo, video };

struct AttachPickers {
    // Pictures and videos; at most `max` paths.
    std::function<QCoro::Task<QStringList>(QWidget*, int max)> pickMedia;
    // Any files.
    std::function<QCoro::Task<QStringList>(QWidget*)> pickFiles;
    // A photo or a video from the camera: its path, or none.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, CameraMode)> capture;
    // Picture bytes -> edited bytes, or none when the editor was left.
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget*, QByteArray)> editImage;
};
AttachPickers& attachPickers();

namespace attach_panel {
// A sheet with "take photo" and "record video"; none when dismissed.
QCoro::Task<std::optional<CameraMode>> showCameraChoice(const QWidget* context);
}  // namespace attach_panel

}  // namespace fenk::ui

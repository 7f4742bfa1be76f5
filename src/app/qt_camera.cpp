#include "app/qt_camera.h"

#include "media/media_kit.h"
#include "ui/composer/camera/camera_device.h"

#include <QtGlobal>

#include <stdexcept>

#ifndef _WIN32
// Defined when the program links the media library itself.
extern "C" fenk::ui::camera::CameraDevice* fenk_media_camera() __attribute__((weak));
#endif

namespace fenk::camera_qt {

void installQtCamera() {
    ui::camera::cameraDeviceFactory() = []() -> std::unique_ptr<ui::camera::CameraDevice> {
        using Make = ui::camera::CameraDevice* (*)();
#ifndef _WIN32
        if (fenk_media_camera) return std::unique_ptr<ui::camera::CameraDevice>(fenk_media_camera());
#endif
        try {
            auto make = reinterpret_cast<Make>(media::mediaKitEntry("fenk_media_camera"));
            return std::unique_ptr<ui::camera::CameraDevice>(make());
        } catch (const std::exception& e) {
            // Reported as no camera by the capture window.
            qWarning("camera: %s", e.what());
            return nullptr;
        }
    };
}

}  // namespace fenk::camera_qt

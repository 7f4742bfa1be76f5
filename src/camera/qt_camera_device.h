#pragma once
// The Qt Multimedia camera: kept out of the screens library so only this
// small library needs Qt's multimedia widgets.
#include <memory>

namespace fenk::ui::camera {
class CameraDevice;
}

namespace fenk::camera_qt {

std::unique_ptr<ui::camera::CameraDevice> makeQtCamera();
// Installs makeQtCamera as the capture window's camera.
void installQtCamera();

}  // namespace fenk::camera_qt

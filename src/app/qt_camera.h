#pragma once
// The platform camera (Qt Multimedia) lives in the media library, loaded when
// the capture window first asks for a device (see media/media_kit.h).
namespace fenk::camera_qt {

// Makes the media library's camera the capture window's camera.
void installQtCamera();

}  // namespace fenk::camera_qt

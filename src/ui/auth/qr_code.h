#pragma once
// QR codes: drawn with libqrencode, read from a picture with zxing-cpp, both
// in the QR library (qrkit/qr_kit.h) opened on the first call. Both throw
// std::runtime_error naming the library when it cannot be opened.
#include <QImage>
#include <QString>

#include <optional>

namespace fenk::ui::auth {

// The code of text as black modules on white, each module scale pixels, with
// a quiet zone of four modules; a null image when the text cannot be encoded.
QImage qrImage(const QString& text, int scale = 8);

// The text of the first QR code found in the picture, or nothing.
std::optional<QString> readQr(const QImage& picture);

}  // namespace fenk::ui::auth

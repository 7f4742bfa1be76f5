#pragma once
// Turning sideways JPEGs upright before they are sent: a cheap EXIF read
// decides, and only pictures that need it are decoded and re-encoded.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace fenk::upright {

// EXIF orientation 1..8 of a JPEG (or its beginning); 1 when unknown.
int jpegOrientation(const QByteArray& bytes);

// Orientation from the TIFF block [start, end) of an EXIF segment; 0 when none.
int tiffOrientation(const QByteArray& bytes, qsizetype start, qsizetype end);

// Upright JPEG bytes with the orientation tag removed; nullopt when already upright
// or when the picture cannot be decoded.
std::optional<QByteArray> uprightJpegBytes(const QByteArray& bytes);

// The path to send: the same path when nothing needs doing or anything fails,
// else a new upright JPEG from temp("jpg"). The given file is never changed.
QCoro::Task<QString> uprightImage(QString path, std::function<QString(const QString&)> temp = {});

}  // namespace fenk::upright

#pragma once
// Picked pictures are sent re-encoded: JPEG at quality 85 within 2560 x 2560,
// done on a worker thread so the window keeps painting.
#include <qcoro/qcorotask.h>
#include <QString>

namespace fenk::media {

constexpr int kPickedMaxSide = 2560;
constexpr int kPickedQuality = 85;

// The path to send: a new temporary JPEG, or the given path unchanged for a
// GIF (its animation would be lost), a picture that cannot be decoded, or a
// picture whose re-encoding fails.
QCoro::Task<QString> encodePicked(QString path);

// The same work, synchronously (the worker's body; tests).
QString encodePickedNow(const QString& path, const QString& target);

}  // namespace fenk::media

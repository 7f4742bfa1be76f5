#pragma once
// Pictures by URL through the download cache, decoded once and shared by URL.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QImage>
#include <QString>

namespace fenk::media {

// Pictures from outside are refused above this many pixels (decoding bombs).
constexpr qint64 kMaxImagePixels = 40'000'000;

// Decodes bytes with the pixel limit; a null image when refused or undecodable.
QImage decodeLimited(const QByteArray& bytes);

// The picture of url (already passed through safeMediaUrl): from memory, else
// downloaded as "image" and decoded. An empty download is deleted so the next
// try fetches again. Throws when it cannot be had.
QCoro::Task<QImage> cachedUrlImage(QString url);

// A picture file decoded upright (its EXIF orientation applied) and, when wider
// than width as shown, decoded straight at that width keeping its shape, so a
// large photo never sits in memory at full size. Null when refused by the
// pixel limit or undecodable.
QImage decodeFileAt(const QString& path, int width);

// The picture of url as cachedUrlImage, but decoded by decodeFileAt at the width
// shown. The downloaded file stays in the download cache; decoded pictures are
// kept per (url, width) within a byte budget.
QCoro::Task<QImage> cachedUrlImageAt(QString url, int width);

}  // namespace fenk::media

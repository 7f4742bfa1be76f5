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

}  // namespace fenk::media

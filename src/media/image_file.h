#pragma once
// A picture's downloaded file, the step every picture cache starts from.
#include <qcoro/qcorotask.h>
#include <QString>

namespace fenk::media {

// The file of url (already passed through safeMediaUrl) in the download
// cache as "image". An empty download is deleted, so the next try fetches
// again, and throws as a failed one does.
QCoro::Task<QString> downloadedImage(QString url);

}  // namespace fenk::media

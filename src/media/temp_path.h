#pragma once
#include <QString>

namespace fenk::media {

// A new path in the private temporary folder: "<tmp>/<now in µs>.<ext>".
// Never returns a path that already exists, even for calls within one microsecond.
QString tempPath(const QString& extension);

}  // namespace fenk::media

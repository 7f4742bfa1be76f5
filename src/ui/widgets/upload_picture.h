#pragma once
// A picked picture made ready and uploaded: turned upright, bounded to
// 640 x 640 as a JPEG of quality 85 in a private temporary file with a unique
// name, and uploaded through the IM core. The temporary copies are removed
// once the upload has answered. Used by the own avatar and by bot pictures.
#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

class QWidget;

namespace fenk {
class Im;
}

namespace fenk::ui {

// The upload's reply "url" (empty when the reply holds none). Throws when
// the upload fails. name: the object name to store.
QCoro::Task<QString> uploadBoundedPicture(Im& im, QString picked, QString name);

// Picks a picture with the app's picture picker and uploads it as above under
// "moment-<microseconds>.jpg"; its address (passed through safeMediaUrl), or
// none when nothing was picked. Throws when the upload fails or gives no
// usable address.
QCoro::Task<std::optional<QString>> pickAndUploadPicture(QWidget* context, Im& im);

}  // namespace fenk::ui

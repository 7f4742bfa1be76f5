#pragma once
// Uploads of moments pictures and videos to the IM core's object store.
#include <qcoro/qcorotask.h>
#include <QString>

namespace fenk {
class Im;
}

namespace fenk::ui::moments {

// By the file's extension; anything unknown is a JPEG.
QString contentTypeOf(const QString& path);
// "moment-" + microseconds + a counter: two uploads started in the same
// microsecond never share a name.
QString newUploadID();
// The back-end media address of the uploaded file; throws with
// "app.moments.widgets.uploadFailed" when the core gives no usable address.
// A picture is turned upright first (the turned copy is removed afterwards).
QCoro::Task<QString> uploadMomentFile(Im& im, QString path);
// A picture scaled to fit side x side, re-encoded as JPEG at quality into a
// new file under the app's temporary folder; empty when it cannot be read.
QString boundedJpegCopy(const QString& path, int side, int quality);

}  // namespace fenk::ui::moments

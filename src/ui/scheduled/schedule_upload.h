#pragma once
// Turns a picked picture, video or file into the IM element a scheduled
// message carries: the file is uploaded through the IM core now, and the back
// end sends the element in the user's name at the chosen time.
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace fenk {
class Im;
}

namespace fenk::ui::scheduled {

struct ScheduleItem;

// The IM core's upload: id, file path, name, content type -> its reply text.
using ScheduleUploadFn =
    std::function<QCoro::Task<std::string>(std::string id, std::string path, std::string name, std::string type)>;

namespace schedule_upload {

// Each fails with the limit text when the file is over its kind's limit, and
// with "app.settingsTab.uploadFailed" when the upload gives no usable address.
QCoro::Task<Json> uploadImageContent(ScheduleUploadFn upload, QString path);
// None when no thumbnail could be made (the caller sends it as a file).
QCoro::Task<std::optional<Json>> uploadVideoContent(ScheduleUploadFn upload, QString path);
QCoro::Task<Json> uploadFileContent(ScheduleUploadFn upload, QString path, QString name);

// One item as its content type (102, 104, or 105) and element; a video
// without a thumbnail becomes a file.
QCoro::Task<std::pair<qint64, Json>> uploadItem(ScheduleUploadFn upload, ScheduleItem item);

// The upload through this session's IM core, once it is ready.
ScheduleUploadFn coreUpload(Im& im);

}  // namespace schedule_upload
}  // namespace fenk::ui::scheduled

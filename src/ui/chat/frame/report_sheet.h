#pragma once
// The shared report sheet: the user picks a reason, the report (the caller's
// target with the reason, null values left out) goes to the back end, and a
// toast tells the outcome while the caller's view is still shown.
#include "util/json.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace fenk::api {
class BizApi;
}

namespace fenk::report_sheet {

// The request body: a copy of the target with "reason" set, nulls removed.
Json reportBody(const Json& target, const QString& reason);

QCoro::Task<> showReportSheet(const QWidget* context, api::BizApi& biz, Json target);

}  // namespace fenk::report_sheet

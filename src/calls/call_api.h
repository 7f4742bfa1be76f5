#pragma once
// The back end's one-to-one call operations ("/biz/calls"), over the REST
// client's request core. The device header names this installation where the
// back end must tell a user's devices apart.
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

namespace fenk::api {
class BizApi;
}

namespace fenk::calls::call_api {

// "X-Fenk-Device" only when device is non-empty. Fails with a type error when
// the reply is neither missing nor an object.
QCoro::Task<Json> dialCall(api::BizApi& biz, QString to, QString kind, QString device);
// Always with "X-Fenk-Device", also when empty.
QCoro::Task<Json> acceptCall(api::BizApi& biz, QString callID, QString device);
// op ("cancel", "hangup", "decline", "ping", "signal") written unencoded; no body posts {}.
QCoro::Task<Json> callOp(api::BizApi& biz, QString callID, QString op, std::optional<Json> body = std::nullopt);
// The reply's "call" when it is an object; none otherwise.
QCoro::Task<std::optional<Json>> activeCall(api::BizApi& biz);

}  // namespace fenk::calls::call_api

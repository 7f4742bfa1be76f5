// Channel endpoints the social stores read (the channel screens add the rest).
#include "api/biz_api.h"

namespace fenk::api {

QCoro::Task<Json> BizApi::channelInfo(QString channelID) {
    auto job = _req("GET", _c(channelID));
    const Json reply = co_await job;
    co_return Json(needObject(reply));
}

QCoro::Task<Json> BizApi::reportChannelView(QString channelID, qint64 seq) {
    return _send("POST", _c(channelID) + QStringLiteral("/views"), {{"seq", seq}});
}

}  // namespace fenk::api

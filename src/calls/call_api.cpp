/*
 * Sends the call operations through BizApi and gives back their JSON replies. Nothing is caught
 * here, so a failed request reaches whoever awaits the task. The client is held by reference and
 * must outlive the task, while strings are taken by value so that the coroutine owns them.
 */
#include "calls/call_api.h"

#include "api/biz_api.h"
#include "api/biz_json.h"

namespace fenk::calls::call_api {

using api::BizApi;

namespace {

// Only the call ID goes through seg(); op must already be fit for a path. ID "a1" with op "accept"
// gives "/calls/a1/accept".
QString callPath(const QString& callID, const QString& op) {
    return QStringLiteral("/calls/") + BizApi::seg(callID) + QLatin1Char('/') + op;
}

}  // namespace

QCoro::Task<Json> dialCall(BizApi& biz, QString to, QString kind, QString device) {
    BizApi::Options options;
    options.body = Json{{"to", sstr(to)}, {"kind", sstr(kind)}};
    if (!device.isEmpty()) options.extra = api::HeaderList{{"X-Fenk-Device", device.toUtf8()}};
    auto job = biz._req("POST", QStringLiteral("/calls"), std::move(options));
    const Json reply = co_await std::move(job);
    co_return api::biz_json::objectOrEmpty(reply);
}

QCoro::Task<Json> acceptCall(BizApi& biz, QString callID, QString device) {
    BizApi::Options options;
    options.body = Json::object();
    options.extra = api::HeaderList{{"X-Fenk-Device", device.toUtf8()}};
    auto job = biz._req("POST", callPath(callID, QStringLiteral("accept")), std::move(options));
    const Json reply = co_await std::move(job);
    co_return api::biz_json::objectOrEmpty(reply);
}

QCoro::Task<Json> callOp(BizApi& biz, QString callID, QString op, std::optional<Json> body) {
    auto job = biz._send("POST", callPath(callID, op), body ? std::move(*body) : Json::object());
    co_return co_await std::move(job);
}

QCoro::Task<std::optional<Json>> activeCall(BizApi& biz) {
    auto job = biz._req("GET", QStringLiteral("/calls/active"));
    const Json reply = co_await std::move(job);
    // This refers into reply, which therefore has to stay alive until co_return has copied the
    // object.
    const Json& call = api::member(reply, "call");
    if (call.is_object()) co_return call;
    co_return std::nullopt;
}

}  // namespace fenk::calls::call_api

/*
 * Builds the back end's REST requests, sends them and judges the replies. bizRequest turns a
 * method, path and options into a request for _req, which returns decoded JSON, and for bizText,
 * which returns raw bytes. Both accept statuses 200 to 299 and otherwise throw what errorOf makes
 * of the reply.
 */
#include "api/biz_api.h"

#include "api/biz_text_request.h"
#include "api/origin.h"
#include "services/i18n.h"

namespace fenk::api {

BizApi::BizApi(TokenFn imTokenOf, TokenFn chatTokenOf)
    : imTokenOf(std::move(imTokenOf)), chatTokenOf(std::move(chatTokenOf)) {}

// Limit 20 and cursor "c9" give "?limit=20&before=c9"; an empty cursor counts as none.
QString BizApi::_page(const std::optional<QString>& before, int limit) {
    QString out = QStringLiteral("?limit=") + QString::number(limit);
    if (before && !before->isEmpty()) out += QStringLiteral("&before=") + q(*before);
    return out;
}

// The result has no leading "?" or "&", so the caller adds the separator.
QString BizApi::_b(const std::optional<QString>& before) {
    if (!before || before->isEmpty()) return {};
    return QStringLiteral("before=") + q(*before);
}

// A string under "error" becomes the message; otherwise a translated text carries the status. The
// body is attached only if it is an object.
BizException BizApi::errorOf(int status, const Json& body) {
    const Json& error = member(body, "error");
    QString message = error.is_string() ? textOf(error)
                                        : i18n::t(QStringLiteral("api.bizApi.requestFailed"),
                                                  {{QStringLiteral("status"), status}});
    return BizException(status, message,
                        body.is_object() ? std::optional<Json>(body) : std::nullopt);
}

namespace {

Request bizRequest(const BizApi& api, QByteArray method, const QString& path, const BizApi::Options& options) {
    Request request;
    request.method = std::move(method);
    request.url = Request::urlOf(bizBase() + path);
    if (options.auth)
        request.setHeader("Authorization", "Bearer " + (api.imTokenOf ? api.imTokenOf() : QString()).toUtf8());
    if (options.extra)
        for (const auto& [k, v] : *options.extra) request.setHeader(k, v);
    request.setHeader("Content-Type", "application/json");
    if (options.body) request.body = QByteArray::fromStdString(options.body->dump());
    return request;
}

}  // namespace

QCoro::Task<Json> BizApi::_req(QByteArray method, QString path, Options options) {
    auto sending = sharedClient().send(bizRequest(*this, std::move(method), path, options));
    Response reply = co_await std::move(sending);
    // Moved, not copied: a large reply's tree is costly to copy.
    if (reply.status >= 200 && reply.status <= 299) co_return std::move(reply.data);
    throw errorOf(reply.status, reply.data);
}

QCoro::Task<QByteArray> bizText(BizApi& biz, QByteArray method, QString path, BizApi::Options options) {
    Request request = bizRequest(biz, std::move(method), path, options);
    request.responseType = ResponseType::Bytes;
    auto sending = sharedClient().send(std::move(request));
    const Response reply = co_await std::move(sending);
    if (reply.status >= 200 && reply.status <= 299) co_return QByteArray(reply.bytes);
    const Json body = Json::parse(reply.bytes.constData(), reply.bytes.constData() + reply.bytes.size(), nullptr, false);
    // A discarded value must not travel on, so a reply that is not JSON is wrapped as a JSON
    // string; errorOf then attaches no body.
    throw BizApi::errorOf(reply.status, body.is_discarded() ? Json(QString::fromUtf8(reply.bytes).toStdString()) : body);
}

}  // namespace fenk::api

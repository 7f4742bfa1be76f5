#include "api/biz_api.h"

#include "api/origin.h"
#include "services/i18n.h"

namespace fenk::api {

BizApi::BizApi(TokenFn imTokenOf, TokenFn chatTokenOf)
    : imTokenOf(std::move(imTokenOf)), chatTokenOf(std::move(chatTokenOf)) {}

QString BizApi::_page(const std::optional<QString>& before, int limit) {
    QString out = QStringLiteral("?limit=") + QString::number(limit);
    if (before && !before->isEmpty()) out += QStringLiteral("&before=") + q(*before);
    return out;
}

QString BizApi::_b(const std::optional<QString>& before) {
    if (!before || before->isEmpty()) return {};
    return QStringLiteral("before=") + q(*before);
}

BizException BizApi::errorOf(int status, const Json& body) {
    const Json& error = member(body, "error");
    QString message = error.is_string() ? textOf(error)
                                        : i18n::t(QStringLiteral("api.bizApi.requestFailed"),
                                                  {{QStringLiteral("status"), status}});
    return BizException(status, message,
                        body.is_object() ? std::optional<Json>(body) : std::nullopt);
}

QCoro::Task<Json> BizApi::_req(QByteArray method, QString path, Options options) {
    Request request;
    request.method = std::move(method);
    request.url = Request::urlOf(bizBase() + path);
    if (options.auth)
        request.setHeader("Authorization",
                          "Bearer " + (imTokenOf ? imTokenOf() : QString()).toUtf8());
    if (options.extra)
        for (const auto& [k, v] : *options.extra) request.setHeader(k, v);
    request.setHeader("Content-Type", "application/json");
    if (options.body) request.body = QByteArray::fromStdString(options.body->dump());
    const Response reply = co_await sharedClient().send(std::move(request));
    if (reply.status >= 200 && reply.status <= 299) co_return reply.data;
    throw errorOf(reply.status, reply.data);
}

}  // namespace fenk::api

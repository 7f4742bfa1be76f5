/*
 * Registers two GET routes that read config and packs at request time, so later changes show. The
 * handlers capture this object, which must outlive their use.
 */
#include "backend/public_service.h"

namespace fenk::backend {

void PublicService::install(RouteTable& routes) {
    routes.add("GET", "/biz/config",
               [this](const HttpRequest&) { return HttpReply::json(config); });
    routes.add("GET", "/i18n/{code}.json", [this](const HttpRequest& r) {
        const auto it = packs.constFind(r.params.value(QStringLiteral("code")));
        if (it == packs.constEnd()) return HttpReply::json({{"error", "no such pack"}}, 404);
        return HttpReply::json(*it);
    });
}

}  // namespace fenk::backend

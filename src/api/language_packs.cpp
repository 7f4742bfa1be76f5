/*
 * Fetches one language's pack from the back end through the shared client and registers that fetch
 * with i18n, turning a failed request into nullopt.
 */
#include "api/language_packs.h"

#include "api/http_client.h"
#include "api/origin.h"
#include "api/url_encoding.h"
#include "services/i18n.h"

namespace fenk::api {

QCoro::Task<std::optional<QByteArray>> fetchLanguagePack(QString lang) {
    try {
        Request request;
        request.url = Request::urlOf(Origin::base() + QStringLiteral("/i18n/") +
                                     encodeSegment(lang) + QStringLiteral(".json"));
        request.setHeader("Cache-Control", "no-cache");
        // As Text the body is not parsed as JSON, so even a malformed pack comes back as its raw
        // bytes.
        request.responseType = ResponseType::Text;
        const Response reply = co_await sharedClient().send(std::move(request));
        if (reply.status == 200 && !reply.bytes.isEmpty()) co_return reply.bytes;
    } catch (...) {
        // A failed refresh leaves the packs in use.
    }
    co_return std::nullopt;
}

void installLanguagePackFetcher() {
    i18n::setPackFetcher(fetchLanguagePack);
}

}  // namespace fenk::api

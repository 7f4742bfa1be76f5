/*
 * Fetches the public configuration, publishes it through an observable and hands its upload limits
 * to a sink, if one is installed. The sink is static, apart from the instance that I() shares, so
 * it can be installed before that instance exists. Only a 200 reply with a JSON object changes
 * anything.
 */
#include "api/app_config.h"

#include "api/http_client.h"
#include "api/origin.h"
#include "engine/clock.h"

namespace fenk::api {

namespace {
AppConfig::UploadLimitsSink& uploadLimitsSink() {
    static AppConfig::UploadLimitsSink sink;
    return sink;
}
}  // namespace

AppConfig& AppConfig::I() {
    static AppConfig instance;
    return instance;
}

void AppConfig::setUploadLimitsSink(UploadLimitsSink sink) {
    uploadLimitsSink() = std::move(sink);
}

QCoro::Task<void> AppConfig::load(bool force) {
    const qint64 now = Clock::I().nowMs();
    // With loadedAt_ at 1,000,000, an unforced call at 1,299,999 returns here and one at 1,300,000
    // loads.
    if (!force && now - loadedAt_ < kMinSpacingMs) co_return;
    try {
        Request request;
        request.url = Request::urlOf(bizBase() + QStringLiteral("/config"));
        const Response reply = co_await sharedClient().send(std::move(request));
        if (reply.status != 200 || !reply.data.is_object()) co_return;
        const PublicConfig next = PublicConfig::fromJson(reply.data);
        loadedAt_ = now;
        config_.update([&](PublicConfig& c) { c = next; });
        if (const auto& sink = uploadLimitsSink()) sink(next.fileMB, next.imageMB, next.videoMB);
    } catch (...) {
        // The configuration is optional: keep the current one and load again next time.
    }
}

}  // namespace fenk::api

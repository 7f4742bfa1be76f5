#pragma once
// The back end's public configuration as the app uses it: defaults until the
// first successful load, then the last loaded answer for the rest of the run.
// Loads go without a token, at most once per five minutes unless forced, and
// never fail: a failed load keeps what was there and the next one tries again.
#include "api/public_config.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <functional>

namespace fenk::api {

class AppConfig {
public:
    AppConfig() = default;
    static AppConfig& I();

    const PublicConfig& c() const { return config_.get(); }
    Observable<PublicConfig>& config() { return config_; }
    qint64 loadedAt() const { return loadedAt_; }

    QCoro::Task<void> load(bool force = false);

    static constexpr qint64 kMinSpacingMs = 300'000;

    // Receives (fileMB, imageMB, videoMB) after each successful load; the
    // media layer installs it to keep its upload limits in step.
    using UploadLimitsSink = std::function<void(int fileMB, int imageMB, int videoMB)>;
    static void setUploadLimitsSink(UploadLimitsSink sink);

private:
    Observable<PublicConfig> config_{PublicConfig{}};
    qint64 loadedAt_ = 0;
};

}  // namespace fenk::api

/*
 * Answers location queries from one Qt Positioning source, created by the first query and shared
 * by later ones. Service state and permission are read from that source without starting an
 * update, while a position request starts one and suspends until a fix or a timeout.
 */
#include "geokit/geo_kit.h"

#include "im/kinds/live_device.h"

#include <qcoro/qcorosignal.h>
#include <QGeoPositionInfoSource>
#include <QPointer>

#include <chrono>
#include <memory>

namespace fenk::live {
namespace {

// Qt Positioning; a missing plug-in or a source without any positioning
// method counts as the location service being off.
class QtGeoService final : public GeoService {
public:
    bool serviceEnabled() override {
        ensureSource();
        return source_ && source_->supportedPositioningMethods() !=
                              QGeoPositionInfoSource::NoPositioningMethods;
    }
    GeoPermission permission() override {
        ensureSource();
        if (!source_) return GeoPermission::unknown;
        return source_->error() == QGeoPositionInfoSource::AccessError ? GeoPermission::denied
                                                                       : GeoPermission::granted;
    }
    QCoro::Task<GeoPermission> requestPermission() override { co_return permission(); }
    QCoro::Task<std::optional<LiveFix>> currentPosition() override {
        ensureSource();
        if (!source_) co_return std::nullopt;
        QPointer<QGeoPositionInfoSource> src(source_.get());
        // The request gives up after 15 s without emitting positionUpdated; the 20 s limit on the
        // wait outlasts it, then yields an empty optional instead of suspending forever.
        src->requestUpdate(15'000);
        auto info = co_await qCoro(src.data(), &QGeoPositionInfoSource::positionUpdated,
                                   std::chrono::milliseconds(20'000));
        if (!info || !info->isValid()) co_return std::nullopt;
        const auto c = info->coordinate();
        // An accuracy of 0.0 means the source reported none, not a perfect fix.
        const double acc = info->hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                               ? info->attribute(QGeoPositionInfo::HorizontalAccuracy)
                               : 0.0;
        co_return LiveFix{c.latitude(), c.longitude(), acc};
    }

private:
    // One attempt per object: tried_ stays set when no source was found, so a null source_ is
    // final and callers must check it.
    void ensureSource() {
        if (!tried_) {
            tried_ = true;
            source_.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
        }
    }
    bool tried_ = false;
    std::unique_ptr<QGeoPositionInfoSource> source_;
};

}  // namespace
}  // namespace fenk::live

extern "C" fenk::live::GeoService* fenk_geo_service() {
    return new fenk::live::QtGeoService;
}

#include "im/kinds/live_device.h"

#include <qcoro/qcorosignal.h>
#include <QDir>
#include <QFile>
#include <QGeoPositionInfoSource>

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
        src->requestUpdate(15'000);
        auto info = co_await qCoro(src.data(), &QGeoPositionInfoSource::positionUpdated,
                                   std::chrono::milliseconds(20'000));
        if (!info || !info->isValid()) co_return std::nullopt;
        const auto c = info->coordinate();
        const double acc = info->hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                               ? info->attribute(QGeoPositionInfo::HorizontalAccuracy)
                               : 0.0;
        co_return LiveFix{c.latitude(), c.longitude(), acc};
    }

private:
    void ensureSource() {
        if (!tried_) {
            tried_ = true;
            source_.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
        }
    }
    bool tried_ = false;
    std::unique_ptr<QGeoPositionInfoSource> source_;
};

// The first battery that the power-supply class lists (Linux); other
// systems answer none until they get a layer of their own.
class SysfsBattery final : public BatterySource {
public:
    QCoro::Task<std::optional<int>> level() override {
        QDir dir(QStringLiteral("/sys/class/power_supply"));
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile type(dir.filePath(name + "/type"));
            if (!type.open(QIODevice::ReadOnly) || type.readAll().trimmed() != "Battery") continue;
            QFile capacity(dir.filePath(name + "/capacity"));
            if (!capacity.open(QIODevice::ReadOnly)) continue;
            bool ok = false;
            const int v = capacity.readAll().trimmed().toInt(&ok);
            if (ok) co_return v;
        }
        co_return std::nullopt;
    }
};

GeoService* g_geo = nullptr;
BatterySource* g_battery = nullptr;
bool g_permissionAsked = false;

GeoService& geo() {
    static QtGeoService platform;
    return g_geo ? *g_geo : platform;
}

BatterySource& battery() {
    static SysfsBattery platform;
    return g_battery ? *g_battery : platform;
}
}  // namespace

void setGeoService(GeoService* service) {
    g_geo = service;
}
GeoService& geoService() {
    return geo();
}
void setBatterySource(BatterySource* source) {
    g_battery = source;
}
void resetPermissionAsked() {
    g_permissionAsked = false;
}

QCoro::Task<std::optional<LiveFix>> deviceFix() {
    try {
        GeoService& g = geo();
        if (!g.serviceEnabled()) co_return std::nullopt;
        GeoPermission p = g.permission();
        if (p == GeoPermission::denied && !g_permissionAsked) {
            g_permissionAsked = true;
            p = co_await g.requestPermission();
        }
        if (p != GeoPermission::granted) co_return std::nullopt;
        co_return co_await g.currentPosition();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<int>> deviceBattery() {
    try {
        auto level = co_await battery().level();
        if (!level || *level < 0 || *level > 100) co_return std::nullopt;
        co_return level;
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace fenk::live

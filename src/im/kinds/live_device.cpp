#include "im/kinds/live_device.h"

#include "geokit/geo_kit.h"
#include "util/lazy_library.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace fenk::live {

namespace {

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

// Qt Positioning lives in a library of its own, opened with the first
// position asked for; a library that cannot be opened throws (and the next
// call tries again).
GeoService& geo() {
    if (g_geo) return *g_geo;
    static LazyLibrary library(QStringLiteral("fenk_geokit"), QStringLiteral("the positioning library"));
    static const std::unique_ptr<GeoService> platform = [] {
        using Entry = GeoService* (*)();
        return std::unique_ptr<GeoService>(reinterpret_cast<Entry>(library.entry("fenk_geo_service"))());
    }();
    return *platform;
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

#pragma once
// The device's position and battery level as the live-location reporter
// reads them, behind a small layer that tests replace.
#include "api/records/live_records.h"

#include <qcoro/qcorotask.h>

namespace fenk::live {

enum class GeoPermission { granted, denied, deniedForever, unknown };

class GeoService {
public:
    virtual ~GeoService() = default;
    virtual bool serviceEnabled() = 0;
    virtual GeoPermission permission() = 0;
    virtual QCoro::Task<GeoPermission> requestPermission() = 0;
    virtual QCoro::Task<std::optional<LiveFix>> currentPosition() = 0;
};

class BatterySource {
public:
    virtual ~BatterySource() = default;
    virtual QCoro::Task<std::optional<int>> level() = 0;
};

// Replaces the platform layers (tests); nullptr restores the platform's.
void setGeoService(GeoService* service);
// The position layer in force (the replacement, else the platform's).
GeoService& geoService();
void setBatterySource(BatterySource* source);
// Forgets that the permission was asked in this run (tests).
void resetPermissionAsked();

QCoro::Task<std::optional<LiveFix>> deviceFix();
QCoro::Task<std::optional<int>> deviceBattery();

}  // namespace fenk::live

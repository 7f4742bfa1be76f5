#pragma once
// A scripted device position for machines without a location service (demos
// of live sharing between two instances on one desktop): FENK_FAKE_POSITION
// = "lat,lon[,step]". Each reading moves step degrees north-east of the last,
// so markers visibly travel; the permission is always granted.
#include "im/kinds/live_device.h"

#include <QString>

#include <optional>

namespace fenk::position {

struct PositionScript {
    double lat = 0, lng = 0, step = 0;
    bool operator==(const PositionScript&) const = default;
};

// The script of a setting's text; none when malformed or out of range
// (latitude beyond ±90, longitude beyond ±180, a step larger than 1 degree).
std::optional<PositionScript> parsePositionScript(const QString& text);

class ScriptedGeoService final : public live::GeoService {
public:
    explicit ScriptedGeoService(PositionScript script) : script_(script) {}

    bool serviceEnabled() override { return true; }
    live::GeoPermission permission() override { return live::GeoPermission::granted; }
    QCoro::Task<live::GeoPermission> requestPermission() override;
    QCoro::Task<std::optional<LiveFix>> currentPosition() override;
    int readings() const { return readings_; }

private:
    PositionScript script_;
    int readings_ = 0;
};

constexpr const char* kFakePositionVariable = "FENK_FAKE_POSITION";

// Installs the scripted source as the device position when the environment
// holds a valid script; true when it did. A malformed script is reported on
// stderr and the platform's source stays.
bool installScriptedPositionFromEnvironment();

}  // namespace fenk::position

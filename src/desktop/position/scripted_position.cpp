/*
 * Parses a start point and step from an environment variable and, when the text is valid, installs
 * a position source whose readings are computed from that script and a running count.
 */
#include "desktop/position/scripted_position.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fenk::position {

std::optional<PositionScript> parsePositionScript(const QString& text) {
    const QStringList parts = text.trimmed().split(',');
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    double values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(values[i])) return std::nullopt;
    }
    const PositionScript s{values[0], values[1], values[2]};
    if (std::abs(s.lat) > 90 || std::abs(s.lng) > 180 || std::abs(s.step) > 1) return std::nullopt;
    return s;
}

QCoro::Task<live::GeoPermission> ScriptedGeoService::requestPermission() {
    co_return live::GeoPermission::granted;
}

QCoro::Task<std::optional<LiveFix>> ScriptedGeoService::currentPosition() {
    // The count is used before it is raised, so the first reading is the start itself. With step
    // 0.5 from longitude 179.8 the second reading gives 180.3, wrapped to -179.7.
    const double moved = script_.step * readings_++;
    const double lat = std::clamp(script_.lat + moved, -85.0, 85.0);
    double lng = script_.lng + moved;
    if (lng > 180) lng -= 360;
    co_return LiveFix{lat, lng, 12.0};
}

bool installScriptedPositionFromEnvironment() {
    if (!qEnvironmentVariableIsSet(kFakePositionVariable)) return false;
    const QString text = qEnvironmentVariable(kFakePositionVariable);
    const auto script = parsePositionScript(text);
    if (!script) {
        std::fprintf(stderr, "%s: not \"lat,lon[,step]\" in range: %s\n", kFakePositionVariable,
                     qPrintable(text));
        return false;
    }
    static ScriptedGeoService* service = new ScriptedGeoService(*script);  // for the process
    live::setGeoService(service);
    return true;
}

}  // namespace fenk::position

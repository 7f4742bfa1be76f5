#pragma once
// What the call screen's grid shows and where: one tile per person (own
// tile first), the shared screen's stage, and the rectangles the grid rule
// gives them in an area. Pure, so the grid, its tests and the benchmark
// share it.
#include "gcalls/gcall_grid.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace fenk::gcalls {
class GcallService;
}

namespace fenk::ui::gcalls {

struct GcallTile {
    QString uid{};
    QString name{};        // as shown ("Me" on my own tile)
    QString avatarName{};  // the person's own name, for the avatar's initial
    QString face{};
    QString videoKey{};  // "me/video" or "<uid>/video"
    bool me = false;
    bool camOn = false;
    bool muted = false;
    bool speaking = false;
};

struct GcallStage {
    QString key{};      // "me/screen" or "<uid>/screen"
    QString caption{};  // who shares
};

struct GcallGridModel {
    std::vector<GcallTile> tiles{};
    std::optional<GcallStage> stage{};  // only once its picture is ready
    bool videoCall = false;
};

// The people of the call, me first, then the others in the server's order.
// ready: whether the renderer of a stream key shows pictures yet.
GcallGridModel gridModelOf(const fenk::gcalls::GcallService& service, const std::function<bool(const QString&)>& ready);

struct TileGeometry {
    fenk::gcalls::GcallLayout layout{};
    QRect stage{};                // empty without a stage (not scrolled)
    std::vector<QRect> tiles{};   // in the scrolled content's coordinates
    int contentLeft = 0;          // where the scrolled part starts
    int contentHeight = 0;        // height of the scrolled part
    bool compact = false;         // small names (three columns or more, or beside a stage)
};

inline constexpr int kSideColumnWidth = 200;
TileGeometry tileGeometry(int count, bool sharing, QSize area);

}  // namespace fenk::ui::gcalls

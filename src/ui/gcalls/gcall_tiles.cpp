/*
 * Turns the call's state into what the grid draws, in two independent steps. gridModelOf reads the
 * service and yields the tiles plus a stage; tileGeometry takes just a count, a sharing flag and
 * an area and yields rectangles. Neither keeps state, so both can simply be run again after a
 * change.
 */
#include "ui/gcalls/gcall_tiles.h"

#include "gcalls/gcall_service.h"
#include "services/i18n.h"

namespace fenk::ui::gcalls {

using fenk::gcalls::GcallService;

GcallGridModel gridModelOf(const GcallService& s, const std::function<bool(const QString&)>& ready) {
    GcallGridModel model;
    model.videoCall = s.video();
    if (!s.view) return model;
    const QString me = s.me().value_or(QString());
    auto tileOf = [&](const fenk::gcalls::GcallPeer& peer) {
        const bool mine = !me.isEmpty() && peer.uid == me;
        const auto who = s.whoIs(peer.uid);
        GcallTile t;
        t.uid = peer.uid;
        t.me = mine;
        t.name = mine ? i18n::t("gcall.me") : who.name;
        t.avatarName = who.name;
        t.face = who.face.value_or(QString());
        t.videoKey = mine ? QStringLiteral("me/video") : peer.uid + QStringLiteral("/video");
        // My own camera and microphone come from the service's local flags, the others' from their
        // participant record, where mic means on and so is inverted.
        t.camOn = mine ? s.camOn : peer.cam;
        t.muted = mine ? s.muted : !peer.mic;
        t.speaking = s.speaking.contains(peer.uid);
        return t;
    };
    for (const auto& peer : s.view->participants)
        if (!me.isEmpty() && peer.uid == me) model.tiles.push_back(tileOf(peer));
    // While my own ID is unknown this loop takes everybody and the one above nobody.
    for (const auto& peer : s.view->participants)
        if (me.isEmpty() || peer.uid != me) model.tiles.push_back(tileOf(peer));
    if (const auto* sharer = s.view->sharer()) {
        const bool mine = !me.isEmpty() && sharer->uid == me;
        const QString key = mine ? QStringLiteral("me/screen") : sharer->uid + QStringLiteral("/screen");
        if (ready(key)) {
            const QString name = mine ? i18n::t("gcall.me") : s.whoIs(sharer->uid).name;
            model.stage = GcallStage{key, i18n::t("gcall.sharing", {{"name", name}})};
        }
    }
    return model;
}

TileGeometry tileGeometry(int count, bool sharing, QSize area) {
    TileGeometry g;
    const int n = std::max(1, count);
    g.layout = fenk::gcalls::gcall_grid::gcallLayout(n, sharing);
    const int w = std::max(0, area.width()), h = std::max(0, area.height());
    g.tiles.reserve(size_t(n));
    if (g.layout.stage) {
        // At 1000 by 600 with five people the column is 200 wide, the stage 800 by 600, each tile
        // 200 by 150 and the content 750 high. At width 300 the column is capped at half, 150.
        const int side = std::min(kSideColumnWidth, w / 2);
        g.stage = QRect(0, 0, w - side, h);
        g.contentLeft = w - side;
        const int tileH = side * 3 / 4;
        for (int i = 0; i < n; ++i) g.tiles.emplace_back(0, i * tileH, side, tileH);
        g.contentHeight = n * tileH;
        g.compact = true;
        return g;
    }
    const int cols = g.layout.cols;
    const int tileW = w / cols;
    const int tileH = g.layout.scroll ? tileW : h / std::max(1, g.layout.rows);
    // Three columns in 1000 pixels give a width of 333; tile 4 lands in column 1, row 1.
    for (int i = 0; i < n; ++i) g.tiles.emplace_back((i % cols) * tileW, (i / cols) * tileH, tileW, tileH);
    g.contentHeight = g.layout.rows * tileH;
    g.compact = cols >= 3;
    return g;
}

}  // namespace fenk::ui::gcalls

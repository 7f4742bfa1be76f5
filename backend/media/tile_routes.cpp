/*
 * Draws plain map tiles in memory and serves them over HTTP. The route handler checks the zoom and
 * the tile's place on that zoom's grid, then has the PNG drawn afresh for the request. The same
 * address gives the same picture, which is why clients may cache it for a day.
 */
#include "backend/media/tile_routes.h"

#include "backend/program/local_server.h"

#include <QBuffer>
#include <QImage>

namespace fenk::backend {
namespace {

constexpr int kTilePixels = 256;

// A plain land-coloured tile with a faint 32-pixel grid and a darker edge; the
// shade changes with the tile so neighbours are told apart.
QByteArray generatedTile(int z, int x, int y) {
    QImage img(kTilePixels, kTilePixels, QImage::Format_RGB32);
    // Side by side tiles differ by 6 through the parity of x + y, and the zoom adds 0, 3 or 6: z
    // 5, x 3, y 4 gives 6 + 6 = 12, so land is 224, 220, 210.
    const int shade = ((x + y) % 2) * 6 + (z % 3) * 3;
    const QRgb land = qRgb(236 - shade, 232 - shade, 222 - shade), grid = qRgb(222 - shade, 218 - shade, 206 - shade),
               edge = qRgb(196, 192, 182);
    for (int py = 0; py < kTilePixels; ++py) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        for (int px = 0; px < kTilePixels; ++px) {
            const bool border = px == 0 || py == 0;
            line[px] = border ? edge : (px % 32 == 0 || py % 32 == 0) ? grid : land;
        }
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    img.save(&out, "PNG");
    return png;
}

}  // namespace

void installTileRoutes(LocalServer& server) {
    server.http.routes().add("GET", QStringLiteral("/tiles/{z}/{x}/{y}.png"), [](const HttpRequest& r) {
        bool okZ = false, okX = false, okY = false;
        const int z = r.params.value("z").toInt(&okZ);
        const qint64 x = r.params.value("x").toLongLong(&okX), y = r.params.value("y").toLongLong(&okY);
        // z is tested before it serves as the shift count. At zoom 3 x and y run from 0 to 7, and
        // at 18 they still fit the int casts below.
        if (!okZ || !okX || !okY || z < 3 || z > 18 || x < 0 || y < 0 || x >= (1LL << z) || y >= (1LL << z))
            return HttpReply::json({{"error", "no such tile"}}, 404);
        HttpReply reply = HttpReply::text(generatedTile(z, int(x), int(y)), 200, "image/png");
        reply.header("Cache-Control", "max-age=86400");
        return reply;
    });
}

}  // namespace fenk::backend

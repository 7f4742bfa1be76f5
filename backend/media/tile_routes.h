#pragma once
// Generated map tiles so the map works with no network map at hand:
//   GET /tiles/{z}/{x}/{y}.png  -> a 256-pixel PNG (zoom 3..18, x and y on the
//   grid of that zoom; anything else is a 404). Public like a tile server.
namespace fenk::backend {

class LocalServer;

void installTileRoutes(LocalServer& server);

}  // namespace fenk::backend

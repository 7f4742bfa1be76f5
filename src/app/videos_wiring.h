#pragma once
// Short videos in the running app: the square's videos pane, and the
// preloading the home window starts and stops.
namespace fenk::app {
void wireVideosScreens();
}

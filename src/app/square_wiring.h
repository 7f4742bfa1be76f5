#pragma once
// The square in the running app: the saved notes of the Me tab's saved
// items, and the square's switch the home window and the privacy page read
// (the shared square state, refreshed by the home window's start and by the
// square tab each time it shows).
namespace fenk::app {
void wireSquareScreens();
}

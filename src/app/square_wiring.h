#pragma once
// The square in the running app: the saved notes of the Me tab's saved
// items, and the square's switch the home window and the privacy page read
// (refreshed after the home window's first frame and whenever the tab shows).
namespace fenk::app {
void wireSquareScreens();
// Asks the server for the square state of the signed-in user (not awaited).
void refreshSquareState();
}

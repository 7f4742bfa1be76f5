#pragma once
// The square in the running app: the saved notes of the Me tab's saved
// items, and the square's switch the home window reads.
namespace fenk::app {
void wireSquareScreens();
}

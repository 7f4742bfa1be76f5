#pragma once
// How the call screen lays out its tiles: columns and rows for a number of
// people, whether the grid scrolls, and whether a shared screen takes the stage.
namespace fenk::gcalls {

struct GcallLayout {
    int cols = 1;
    int rows = 1;
    bool scroll = false;  // square tiles, vertical scrolling
    bool stage = false;   // a shared screen fills the main area
    bool side = false;    // the tiles run in a column beside the stage
};

namespace gcall_grid {
GcallLayout gcallLayout(int count, bool sharing);
}

}  // namespace fenk::gcalls

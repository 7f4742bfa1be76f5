/*
 * Chooses the call grid from the head count, treating counts below 1 as 1.
 */
#include "gcalls/gcall_grid.h"

namespace fenk::gcalls::gcall_grid {

GcallLayout gcallLayout(int count, bool sharing) {
    const int n = count < 1 ? 1 : count;
    if (sharing) return GcallLayout{1, n, true, true, true};
    if (n == 1) return GcallLayout{1, 1, false, false, false};
    if (n == 2) return GcallLayout{2, 1, false, false, false};
    if (n <= 4) return GcallLayout{2, 2, false, false, false};
    // Rounds up: 5 people need 2 rows, 17 need 5 and scroll.
    const int rows = (n + 3) / 4;
    return GcallLayout{4, rows, rows > 4, false, false};
}

}  // namespace fenk::gcalls::gcall_grid

#pragma once
// The signed-in user's square state as last heard from the server, shared by
// the home window (offers the square tab while it is unknown or enabled), the
// square tab, the privacy page and the audience choosers. Only a successful
// refresh writes it; sign-out leaves it until the next refresh replaces it.
#include "feed/story_records.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace fenk::square {

using stories::SquareMe;

// Empty until a refresh succeeded.
Observable<std::optional<SquareMe>>& squareMe();

// Awaits fetch, stores its answer and returns the current state; a failure
// is swallowed and the old state (possibly none) is returned.
QCoro::Task<std::optional<SquareMe>> refreshSquareMe(std::function<QCoro::Task<SquareMe>()> fetch);

// Whether the square is on: unknown (nullopt) until a refresh succeeded.
std::optional<bool> squareEnabled();

}  // namespace fenk::square

#pragma once
// The signed-in user's square state and the two device preferences about
// posting there. squareMe() is nothing until a fetch has answered; only
// refreshSquareMe writes it, and a failed refresh keeps the old value (an
// account switch does not clear it: the next refresh replaces it).
//
//   detach(square::refreshSquareMe([] { return requests::squareMe(biz); }), "square state");
//   if (square::mayPostToSquare()) ...
#include "feed/story_records.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace fenk::square {

Observable<std::optional<fenk::stories::SquareMe>>& squareMe();
// Awaits fetch, stores its answer and returns the current value; never throws.
QCoro::Task<std::optional<fenk::stories::SquareMe>> refreshSquareMe(
    std::function<QCoro::Task<fenk::stories::SquareMe>()> fetch);
// The square is offered while the state is unknown or enabled.
bool squareOffered();
// Posting there: unknown, or enabled and not banned.
bool mayPostToSquare();

// "square.last.<target>": the last audience chosen for that kind of post
// ("moment", "story") was the square.
void rememberSquare(const QString& target, bool square);
bool lastWasSquare(const QString& target);
// "square.warned": the public-posting warning was confirmed on this device.
void squareWarned();
bool squareNeedsWarning();

}  // namespace fenk::square

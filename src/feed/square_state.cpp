/*
 * Holds one process-wide observable with the user's square state, and keeps small flags in the
 * preferences. refreshSquareMe() fills the observable; squareOffered() and mayPostToSquare() only
 * read it.
 */
#include "feed/square_state.h"

#include "services/preferences.h"

namespace fenk::square {

Observable<std::optional<fenk::stories::SquareMe>>& squareMe() {
    static Observable<std::optional<fenk::stories::SquareMe>> value{std::nullopt};
    return value;
}

// fetch is taken by value, so the coroutine frame keeps the callable alive while the task is
// suspended.
QCoro::Task<std::optional<fenk::stories::SquareMe>> refreshSquareMe(
    std::function<QCoro::Task<fenk::stories::SquareMe>()> fetch) {
    try {
        if (fetch) {
            auto asking = fetch();
            const fenk::stories::SquareMe me = co_await std::move(asking);
            squareMe().set(me);
        }
    } catch (...) {
        // The previous value stands; the next refresh tries again.
    }
    // Read from the observable, so with no fetch, or after a failed one, the caller still gets the
    // last stored state.
    co_return squareMe().get();
}

bool squareOffered() {
    const auto& me = squareMe().get();
    return !me || me->enabled;
}

bool mayPostToSquare() {
    const auto& me = squareMe().get();
    return !me || me->mayPost();
}

void rememberSquare(const QString& target, bool square) {
    Preferences::I().setBool(QStringLiteral("square.last.") + target, square);
}

bool lastWasSquare(const QString& target) {
    return Preferences::I().getBool(QStringLiteral("square.last.") + target, false);
}

void squareWarned() {
    Preferences::I().setBool(QStringLiteral("square.warned"), true);
}

bool squareNeedsWarning() {
    return !Preferences::I().getBool(QStringLiteral("square.warned"), false);
}

}  // namespace fenk::square

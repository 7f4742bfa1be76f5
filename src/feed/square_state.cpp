#include "feed/square_state.h"

namespace fenk::square {

Observable<std::optional<SquareMe>>& squareMe() {
    static Observable<std::optional<SquareMe>> state;
    return state;
}

QCoro::Task<std::optional<SquareMe>> refreshSquareMe(std::function<QCoro::Task<SquareMe>()> fetch) {
    try {
        auto job = fetch();
        const SquareMe fresh = co_await std::move(job);
        squareMe().set(fresh);
    } catch (...) {
        // The caller sees the state it had.
    }
    co_return squareMe().get();
}

std::optional<bool> squareEnabled() {
    const auto& me = squareMe().get();
    return me ? std::optional<bool>(me->enabled) : std::nullopt;
}

}  // namespace fenk::square

#pragma once
// Lets asynchronous jobs of one owner run one after another, in the order they
// asked: a whole-record write waits for the write before it to be answered, so
// it is built on the newest record and two writes never cross on the wire.
//
//   auto turn = co_await gate.enter();   // released when `turn` goes
#include <coroutine>
#include <deque>
#include <memory>

namespace fenk {

class SerialGate {
    struct State {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

public:
    class Turn {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<State> s) : state_(std::move(s)) {}
        Turn(Turn&& o) noexcept : state_(std::move(o.state_)) {}
        Turn& operator=(Turn&& o) noexcept {
            if (this != &o) {
                leave();
                state_ = std::move(o.state_);
            }
            return *this;
        }
        ~Turn() { leave(); }

    private:
        void leave() {
            auto s = std::exchange(state_, nullptr);
            if (!s) return;
            if (s->waiting.empty()) {
                s->busy = false;
                return;
            }
            auto next = s->waiting.front();
            s->waiting.pop_front();
            next.resume();  // the gate stays busy for the next job
        }
        std::shared_ptr<State> state_;
    };

    auto enter() {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() {
                if (state->busy) return false;
                state->busy = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> h) { state->waiting.push_back(h); }
            Turn await_resume() { return Turn(state); }
        };
        return Awaiter{state_};
    }
    bool busy() const { return state_->busy; }
    std::size_t waiting() const { return state_->waiting.size(); }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace fenk

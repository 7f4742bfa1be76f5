#pragma once
// An observable value: holds a value and tells its listeners when it changes.
// Services keep their state in these; views listen with themselves as the
// context, so a closed view is never called. Needs only QtCore.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace fenk {

// Ends a listening when dropped or cancelled; safe after the observable died.
// Copies share one listening: it ends when the last copy goes or any copy
// cancels it.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : handle_(std::make_shared<Handle>()) {
        handle_->cancel = std::move(cancel);
    }

    void cancel() {
        if (!handle_) return;
        auto f = std::exchange(handle_->cancel, nullptr);
        handle_.reset();
        if (f) f();
    }
    // Keeps the listening for the listener's whole life (ended by its context).
    void release() {
        if (handle_) handle_->cancel = nullptr;
        handle_.reset();
    }
    bool isActive() const { return handle_ && handle_->cancel; }

private:
    struct Handle {
        std::function<void()> cancel;
        ~Handle() {
            if (cancel) cancel();
        }
    };
    std::shared_ptr<Handle> handle_;
};

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <typename T>
class Observable {
public:
    using Listener = std::function<void(const T&)>;

    Observable() : state_(std::make_shared<State>()) {}
    explicit Observable(T initial) : state_(std::make_shared<State>()) {
        state_->value = std::move(initial);
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return state_->value; }
    const T& operator()() const { return state_->value; }

    // Stores the value; listeners hear of it only when it differs.
    void set(T value) {
        if (state_->value == value) return;
        // An optional is emptied or filled, never assigned from another optional:
        // GCC 12 warns of an empty one's unset payload in that move.
        if constexpr (kIsOptional<T>) {
            if (value)
                state_->value.emplace(std::move(*value));
            else
                state_->value.reset();
        } else {
            state_->value = std::move(value);
        }
        notify();
    }
    // Changes the value in place and always notifies (for lists and records).
    template <typename Fn>
    void update(Fn&& change) {
        change(state_->value);
        notify();
    }
    // Tells every listener again, e.g. after a change the value cannot see.
    void notify() {
        auto state = state_;  // a listener may destroy this observable
        const auto entries = state->entries;
        for (const auto& e : entries) {
            if (!state->isLive(e.id)) continue;
            if (e.hasContext && !e.context) continue;
            e.fn(state->value);
        }
        state->prune();
    }

    // Calls fn(value) on each change until the subscription ends or context
    // is destroyed. With a context the subscription may be released.
    [[nodiscard]] Subscription listen(const QObject* context, Listener fn) {
        const quint64 id = ++state_->nextId;
        state_->entries.push_back(
            Entry{id, QPointer<const QObject>(context), context != nullptr, std::move(fn)});
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) s->remove(id);
        });
    }
    // Listens for the context's whole life; the usual form in views.
    void watch(const QObject* context, Listener fn) { listen(context, std::move(fn)).release(); }
    // Same, calling fn once at once with the current value.
    void bind(const QObject* context, Listener fn) {
        fn(state_->value);
        watch(context, std::move(fn));
    }

    int listenerCount() const {
        state_->prune();
        return int(state_->entries.size());
    }

private:
    struct Entry {
        quint64 id;
        QPointer<const QObject> context;
        bool hasContext;
        Listener fn;
    };
    struct State {
        T value{};
        quint64 nextId = 0;
        std::vector<Entry> entries;
        bool isLive(quint64 id) const {
            for (const auto& e : entries)
                if (e.id == id) return true;
            return false;
        }
        void remove(quint64 id) {
            std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
        }
        void prune() {
            std::erase_if(entries, [](const Entry& e) { return e.hasContext && !e.context; });
        }
    };
    std::shared_ptr<State> state_;
};

// The usual values' code is compiled once, in libfenk_instances, not in every
// view that listens to one.
#define FENK_OBSERVABLE_INSTANCES(X) \
    X class fenk::Observable<bool>;  \
    X class fenk::Observable<int>;   \
    X class fenk::Observable<qint64>; \
    X class fenk::Observable<quint64>;

}  // namespace fenk

#ifdef __OPTIMIZE__  // as for the shared header's lists (cmake/fenk_json_instances.h)
FENK_OBSERVABLE_INSTANCES(extern template)
#endif

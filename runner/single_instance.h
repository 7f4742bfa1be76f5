#pragma once
// One runner per user log-on (per profile folder in tests). A second start
// asks the first to bring its window forward and then ends.
#include "runner/native_window.h"

#include <functional>
#include <memory>

namespace fenk::runner {

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True for the first instance (also when the check itself cannot be made).
    // False when another instance runs: it has been asked to come forward, or
    // it has no window yet and nothing was done.
    bool Claim();
    // First instance: onActivate runs on the UI thread whenever a later start
    // asks for the window.
    void Listen(NativeWindow window, std::function<void()> onActivate);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace fenk::runner

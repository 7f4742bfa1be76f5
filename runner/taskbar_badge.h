#pragma once
// The unread count on the main window's taskbar entry.
#include "runner/native_window.h"

#include <memory>
#include <string>

namespace fenk::runner {

class TaskbarBadge {
public:
    explicit TaskbarBadge(NativeWindow window);
    ~TaskbarBadge();
    TaskbarBadge(const TaskbarBadge&) = delete;
    TaskbarBadge& operator=(const TaskbarBadge&) = delete;

    // A count below 1 removes the badge. description is the accessible text
    // ("5 条未读消息"). False when the taskbar cannot be reached (nothing changed).
    bool Set(int count, const std::string& description);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace fenk::runner

#pragma once
// The notification chime, played asynchronously; a new chime replaces one that
// is still playing. A missing file plays nothing (no fallback sound).
#include <memory>
#include <string>

namespace fenk::runner {

class NotificationSound {
public:
    NotificationSound();
    ~NotificationSound();
    void Play(const std::string& file);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace fenk::runner

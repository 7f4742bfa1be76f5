#include "ui/chat/find_message.h"

namespace fenk::find_message {

int jumpPageLimit(long long seq) {
    return seq > 0 ? 20000 : 30;
}

QCoro::Task<bool> loadUntil(std::function<bool()> has, std::function<QCoro::Task<bool>()> more,
                            int limit, std::function<bool()> stop) {
    int count = 0;
    while (!has()) {
        if (count >= limit || stop()) break;
        QCoro::Task<bool> page = more();  // named: see the GCC 12 rule on co_await temporaries
        const bool again = co_await std::move(page);
        ++count;
        if (!again) break;
    }
    co_return has();
}

}  // namespace fenk::find_message

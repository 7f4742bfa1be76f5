#pragma once
// Loading older history until a message turns up, within a page limit.
#include <qcoro/qcorotask.h>

#include <functional>

namespace fenk::find_message {

// Pages a jump may load: few without a seq (the message may be long gone),
// many with one (the loaded history passing the seq stops it early).
int jumpPageLimit(long long seq);

// Loads with more() until has() is true, more() reports the end, limit pages
// were loaded or stop() asks to; answers has() at the end.
QCoro::Task<bool> loadUntil(std::function<bool()> has, std::function<QCoro::Task<bool>()> more,
                            int limit, std::function<bool()> stop);

}  // namespace fenk::find_message

#pragma once
// Finding a message of a chat: loading older history until it turns up,
// within a page limit, and asking the IM core for its server seq.
#include "imsdk/im_types.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QObject;

namespace fenk {
class Im;
}

namespace fenk::find_message {

// Pages a jump may load: few without a seq (the message may be long gone),
// many with one (the loaded history passing the seq stops it early).
int jumpPageLimit(long long seq);

// Loads with more() until has() is true, more() reports the end, limit pages
// were loaded or stop() asks to; answers has() at the end.
QCoro::Task<bool> loadUntil(std::function<bool()> has, std::function<QCoro::Task<bool>()> more,
                            int limit, std::function<bool()> stop);

// True when the loaded messages (oldest first) reach back past seq: their
// oldest known seq is below it.
bool passed(const std::vector<imsdk::ImMessage>& messages, qint64 seq);

// The server seq of a message of the conversation, asked of the IM core a
// few times while it has none yet (0: still unknown). The asking ends when
// view closes.
QCoro::Task<qint64> seqOf(const QObject* view, Im& im, QString conversationID, imsdk::ImMessage m);

}  // namespace fenk::find_message

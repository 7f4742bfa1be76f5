/*
 * Finds messages by loading history page by page, tells when the loaded part already reaches past
 * a seq, and asks the IM core for a seq a message does not carry yet. loadUntil() knows nothing of
 * chats and works only through its callbacks.
 */
#include "ui/chat/find_message.h"

#include "api/reply_reader.h"
#include "im/session/im.h"
#include "ui/kit/lifetime.h"

namespace fenk::find_message {

namespace {
// How often a message without a seq is looked up in the IM core.
constexpr int kSeqLookups = 6;
// The wait comes before every lookup but the first, so six lookups wait 5 x 500 = 2500 ms in all,
// besides the time the calls take.
constexpr qint64 kSeqLookupGapMs = 500;
}  // namespace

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
        // The last page may hold the message, so has() is asked once more below instead of
        // answering false here.
        if (!again) break;
    }
    co_return has();
}

bool passed(const std::vector<imsdk::ImMessage>& messages, qint64 seq) {
    if (seq <= 0) return false;
    // The first message with a seq decides. For seqs 0, 40, 55 the 40 is compared: looking for 50
    // gives true, looking for 30 gives false.
    for (const auto& m : messages)
        if (m.seq() > 0) return m.seq() < seq;
    return false;
}

QCoro::Task<qint64> seqOf(const QObject* view, Im& im, QString conversationID, imsdk::ImMessage m) {
    if (m.seq() > 0) co_return m.seq();
    ui::Alive alive(view);
    const Json ask = Json::array({Json{{"conversationID", conversationID.toStdString()},
                                       {"clientMsgIDList", Json::array({m.clientMsgID()})}}});
    for (int i = 0; i < kSeqLookups; ++i) {
        if (i > 0) {
            auto wait = ui::after(view, kSeqLookupGapMs);
            co_await std::move(wait);
        }
        try {
            auto find = im.client().messageManager().findMessageList(ask);
            const Json found = co_await std::move(find);
            // A closed view also gives 0, so a caller must check its own view before reading 0 as
            // not delivered.
            if (!alive) co_return 0;
            const Json items = api::list(found, "findResultItems");
            if (items.is_array() && !items.empty() && items[0].is_object()) {
                for (const Json& f : api::list(items[0], "messageList")) {
                    if (!f.is_object()) continue;
                    const qint64 seq = api::integer(f, "seq");
                    if (seq > 0) co_return seq;
                }
            }
        } catch (...) {
            // Not stored yet: ask again.
        }
    }
    co_return 0;
}

}  // namespace fenk::find_message

// Read state: marking the chat read while it is in front, the read report to
// the back end, and the read counts of my messages in groups.
#include "ui/chat/chat_page.h"

#include "api/biz_api.h"
#include "engine/app_lifecycle.h"
#include "im/session/im.h"
#include "ui/chat/message_list.h"
#include "ui/kit/lifetime.h"

#include <QSet>

#include <algorithm>

namespace fenk::ui::chat {

void ChatPage::_markRead() {
    _markReadTimer.cancel();
    _markReadTimer = Clock::I().singleShot(kMarkReadMs, this, [this] {
        // Only while the window is in front and this chat is on top: what
        // arrives while minimised, in the tray or under another page stays unread.
        if (AppLifecycle::I().state() != AppLifecycleState::Resumed || !_im.ready() || !onTop())
            return;
        launch(this, [](ChatPage* self) -> QCoro::Task<> {
            Alive alive(self);
            Im& im = self->_im;
            const QString id = self->ids_.cid;
            try {
                auto mark = im.client().conversationManager().markConversationMessageAsRead(id.toStdString());
                co_await std::move(mark);
            } catch (...) {
            }
            if (!alive) co_return;
            self->_reportRead();
            for (const auto& c : im.conversations())
                if (QString::fromStdString(c.conversationID()) == id) {
                    im_async::spawn(im.clearAtMark(c));
                    break;
                }
        }(this));
    });
}

void ChatPage::_reportRead() {
    _reportReadTimer.cancel();
    // Timed on Im, not on the screen: a pending report still goes out after
    // the chat closes.
    Im* im = &_im;
    const QString id = ids_.cid;
    _reportReadTimer = Clock::I().singleShot(kReportReadMs, im, [im, id] {
        if (!im->session()) return;
        im_async::spawn([](Im* owner, QString conversationID) -> QCoro::Task<> {
            auto report = owner->biz().reportRead(conversationID);
            co_await std::move(report);
        }(im, id));
    });
}

void ChatPage::_readsSoon() {
    if (!ids_.isGroup()) return;
    _readsSoonTimer.cancel();
    _readsSoonTimer = Clock::I().singleShot(kReadsSoonMs, this, [this] { launch(this, _refreshReads()); });
}

QCoro::Task<> ChatPage::_refreshReads() {
    if (!ids_.isGroup() || !AppLifecycle::I().isOnScreen()) co_return;
    Alive alive(this);
    auto fill = _fillSeqs();
    co_await std::move(fill);
    if (!alive) co_return;
    const std::string mine = who().me.toStdString();
    // The newest of mine, found from the newest end (a long history is not walked).
    QList<qint64> seqs;
    for (auto it = _msgs.rbegin(); it != _msgs.rend() && seqs.size() < kReadCountSeqs; ++it)
        if (it->sendID() == mine && it->status() == imsdk::kMsgSent && it->seq() > 0 && it->contentType() < 1000)
            seqs.push_front(it->seq());
    if (seqs.isEmpty() || !_im.session()) co_return;
    try {
        auto ask = _im.biz().readCounts(ids_.cid, seqs);
        api::ReadCounts counts = co_await std::move(ask);
        if (!alive) co_return;
        // Only rows counted before or now can change their ticks.
        QSet<qint64> counted;
        for (const auto* c : {&st_.readCounts.counts, &counts.counts})
            for (auto k = c->cbegin(); k != c->cend(); ++k) counted.insert(k.key().toLongLong());
        st_.readCounts = std::move(counts);
        const qint64 oldest = counted.isEmpty() ? 0 : *std::min_element(counted.cbegin(), counted.cend());
        qsizetype found = 0;
        for (auto it = _msgs.rbegin(); it != _msgs.rend() && found < counted.size(); ++it) {
            const qint64 seq = it->seq();
            if (seq > 0 && seq < oldest) break;
            if (!counted.contains(seq)) continue;
            ++found;
            if (it->sendID() == mine) list_->invalidate(QString::fromStdString(it->clientMsgID()));
        }
        list_->refresh();
    } catch (...) {
        // The previous counts stay; the next tick asks again.
    }
}

Delivery ChatPage::deliveryOf(const ImMessage& m) const {
    switch (m.status()) {
    case imsdk::kMsgSending: return Delivery::sending;
    case imsdk::kMsgFailed: return Delivery::failed;
    default: break;
    }
    if (!ids_.isGroup()) return m.isRead() ? Delivery::read : Delivery::sent;
    const qint64 count = st_.readCounts.counts.value(QString::number(m.seq()), 0);
    if (count <= 0) return Delivery::sent;
    if (st_.readCounts.total >= 1 && count >= st_.readCounts.total) return Delivery::allRead;
    return Delivery::read;
}

}  // namespace fenk::ui::chat

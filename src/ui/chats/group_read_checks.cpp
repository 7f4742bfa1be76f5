#include "ui/chats/group_read_checks.h"

#include "api/reply_reader.h"

#include "engine/app_lifecycle.h"
#include "im/kinds/folders_store.h"
#include "im/kinds/msg_rules.h"
#include "im/session/im.h"
#include "ui/chats/chat_rules.h"
#include "util/platform_checks.h"

#include <QPointer>

namespace fenk::ui::chats {

GroupReadChecks::GroupReadChecks(Im& im, QObject* parent) : QObject(parent), im_(im) {
    im_.conversations.watch(this, [this](const auto&) { onChats(); });
    // Sequence numbers learned for one account mean nothing for the next.
    connect(&im_, &Im::accountStopped, this, [] { chats_tab::knownSeqs().clear(); });
    poll_ = Clock::I().periodic(kPollMs, this, [this] { im_async::spawn(refreshReads()); });
    QPointer<GroupReadChecks> self(this);
    lifecycleObserver_ = AppLifecycle::I().addObserver([self](AppLifecycleState state) {
        if (!self || state != AppLifecycleState::Resumed) return;
        im_async::spawn(Folders::I().load());
        im_async::spawn(self->refreshReads());
    });
    onChats();
}

GroupReadChecks::~GroupReadChecks() {
    recheck_.cancel();
    poll_.cancel();
    AppLifecycle::I().removeObserver(lifecycleObserver_);
}

void GroupReadChecks::decodeChats() const {
    decoded_.update(im_.conversations.get(), [](const imsdk::ImConversation& c) -> Decoded {
        if (c.conversationType() != imsdk::kSessionGroup) return nullptr;
        auto d = std::make_shared<GroupLatestRecord>();
        d->conversationID = QString::fromStdString(c.conversationID());
        const imsdk::ImMessage m = c.latestMsg();
        if (!m.isEmpty()) {
            d->lite = chats_tab::lite(m);
            d->seq = m.seq();
            d->clientMsgID = QString::fromStdString(m.clientMsgID());
        }
        return d;
    });
}

QList<std::pair<QString, qint64>> GroupReadChecks::toCheck() const {
    decodeChats();
    QList<GroupLatest> entries;
    for (const Decoded& d : decoded_.values()) {
        if (!d) continue;
        GroupLatest e{d->conversationID, d->lite, 0};
        // A learned seq stands in for one the record lacks.
        if (d->lite) e.seq = d->seq >= 1 ? d->seq : chats_tab::knownSeqs().value(d->clientMsgID, 0);
        entries.append(std::move(e));
    }
    return timeline::groupsToCheck(entries, im_.userID.get());
}

void GroupReadChecks::onChats() {
    QStringList parts;
    for (const auto& [id, seq] : toCheck()) parts << id + '\x1f' + QString::number(seq);
    const QString key = parts.join('\x1e');
    if (key == checkKey_) return;
    checkKey_ = key;
    recheck_.cancel();
    recheck_ = Clock::I().singleShot(kQuietMs, this, [this] { im_async::spawn(refreshReads()); });
}

QCoro::Task<> GroupReadChecks::refreshReads() {
    if (!platform::onScreen(AppLifecycle::I().state())) co_return;
    QPointer<GroupReadChecks> self(this);
    co_await fillSeqs();
    if (!self) co_return;
    const auto list = toCheck();
    if (list.isEmpty()) co_return;
    try {
        auto fetch = im_.biz().latestReads(list);
        const api::LatestReads reads = co_await std::move(fetch);
        if (!self) co_return;
        chats_tab::GroupReads map;
        for (const auto& [id, read] : reads) map.insert(id, read);
        chats_tab::groupReads().update([&](chats_tab::GroupReads& value) { value = std::move(map); });
    } catch (...) {
        // The ticks keep their last state.
    }
}

QCoro::Task<> GroupReadChecks::fillSeqs() {
    const auto me = im_.userID.get();
    Json params = Json::array();
    decodeChats();
    const auto& all = im_.conversations.get();
    for (size_t i = 0; i < all.size() && i < decoded_.size(); ++i) {
        if (params.size() >= 50) break;
        // Only groups whose latest message lacks its seq are asked about.
        const Decoded& d = decoded_.at(i);
        if (!d || !d->lite || d->seq >= 1) continue;
        const imsdk::ImConversation& c = all[i];
        const imsdk::ImMessage m = c.latestMsg();
        if (m.isEmpty() || m.seq() >= 1) continue;
        const QString clientMsgID = QString::fromStdString(m.clientMsgID());
        if (chats_tab::knownSeqs().value(clientMsgID, 0) >= 1) continue;
        if (msg_rules::unsequenced({m.json()}, me).empty()) continue;
        params.push_back({{"conversationID", c.conversationID()},
                          {"clientMsgIDList", Json::array({m.clientMsgID()})}});
    }
    if (params.empty()) co_return;
    try {
        auto find = im_.client().messageManager().findMessageList(params);
        const Json found = co_await std::move(find);
        for (const auto& item : api::list(found, "findResultItems")) {
            if (!item.is_object()) continue;
            for (const auto& msg : api::list(item, "messageList")) {
                if (!msg.is_object()) continue;
                const imsdk::ImMessage m(msg);
                if (m.seq() >= 1)
                    chats_tab::knownSeqs().insert(QString::fromStdString(m.clientMsgID()), m.seq());
            }
        }
    } catch (...) {
    }
}

}  // namespace fenk::ui::chats

#include "moc_group_read_checks.cpp"

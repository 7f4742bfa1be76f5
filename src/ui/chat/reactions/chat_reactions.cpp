/*
 * Keeps one Reactions record per message id and updates it from two sides: a tap changes it at
 * once and then sends it, while refresh asks the back end on a timer and after paging. Both write
 * to reactions_ and announce the altered row with changed. Refreshes share busy_, asked_ and
 * version_, which decide whether a query runs and whether it is full or sent with the last
 * version. The coroutines hold an Alive on the page and test it after a co_await before touching
 * members again.
 */
#include "ui/chat/reactions/chat_reactions.h"

#include <algorithm>

#include "api/biz_api.h"
#include "api/reply_reader.h"
#include "im/session/im.h"
#include "imsdk/im_types.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/reactions/reaction_picker.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

#include <QRandomGenerator>

#include <algorithm>

namespace fenk::ui::chat::reactions {

namespace {

QString rxText(const std::string& s) {
    return QString::fromStdString(s);
}

bool deliveredItem(const imsdk::ImMessage& m) {
    // The seq must be above 0 because pickReaction sends it along with the id.
    return m.status() == imsdk::kMsgSent && m.seq() > 0 && m.contentType() < 1000;
}

}  // namespace

ChatReactions::ChatReactions(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
    setObjectName("chatReactions");
}

ChatReactions* ChatReactions::of(const ChatPage* page) {
    return page ? page->findChild<ChatReactions*>("chatReactions", Qt::FindDirectChildrenOnly) : nullptr;
}

void ChatReactions::opened() {
    // A draw of 1500 gives a period of 9500 ms; screens opened together then do not all query in
    // step.
    periodMs_ = kPeriodMs + int(QRandomGenerator::global()->bounded(kJitterMs));
    timer_ = Clock::I().periodic(periodMs_, this, [this] { launch(&page_, refresh()); });
}

void ChatReactions::closing() {
    timer_.cancel();
}

bool ChatReactions::canReact(const imsdk::ImMessage& m) const {
    if (!deliveredItem(m)) return false;
    if (page_.disabledReason()) return false;
    // Calling an empty std::function throws, so the probe is tested first; with none set, this
    // check blocks nothing.
    if (selecting_ && selecting_()) return false;
    // Channel posts take reactions through their own statistics; ordinary
    // messages in a channel take none.
    return !page_.groupState().channel;
}

const Reactions* ChatReactions::reactionsOf(const QString& clientMsgID) const {
    auto it = reactions_.constFind(clientMsgID);
    return it == reactions_.constEnd() ? nullptr : &*it;
}

void ChatReactions::put(const QString& clientMsgID, const Reactions& r) {
    // A record without visible counts is still kept while it holds a reaction of mine, so the next
    // tap knows what to withdraw.
    if (r.shown().empty() && r.mine.isEmpty())
        reactions_.remove(clientMsgID);
    else
        reactions_.insert(clientMsgID, r);
    emit changed(clientMsgID);
}

QCoro::Task<> ChatReactions::pickReaction(imsdk::ImMessage m, QString emoji) {
    Alive alive(&page_);
    const QString id = rxText(m.clientMsgID());
    // This copy is taken before the tap changes the record: the request is worked out from it, and
    // a failure puts it back.
    const Reactions current = reactions_.value(id);
    const QString request = current.requestFor(emoji);
    put(id, current.tapped(emoji));
    try {
        auto sending = page_.im().biz().reactToMessage(page_.who().cid, id, m.seq(), request);
        const Json reply = co_await std::move(sending);
        if (!alive) co_return;
        // The reply replaces the guessed record whole, so other people's counts are brought up to
        // date as well.
        put(id, Reactions::fromJson(reply));
    } catch (...) {
        if (!alive) co_return;
        put(id, current);
        common::toast(&page_, common::errText(std::current_exception()));
    }
}

QCoro::Task<> ChatReactions::reactMenu(imsdk::ImMessage m, QPoint globalPos) {
    Alive alive(&page_);
    // The pointer leads into reactions_, which may change while the menu is open, so it is read
    // only before the co_await.
    const Reactions* now = reactionsOf(rxText(m.clientMsgID()));
    auto picking = pickReactionAt(&page_, globalPos, now ? now->mine : QString());
    const std::optional<QString> key = co_await std::move(picking);
    if (!alive || !key || !key->startsWith(QLatin1String("react:"))) co_return;
    auto reacting = pickReaction(std::move(m), key->mid(6));
    co_await std::move(reacting);
}

QStringList ChatReactions::rxIDs() const {
    // The newest kMaxQueried, oldest first, found from the newest end: a
    // long history is not walked on every page.
    QStringList ids;
    const auto& msgs = page_.messages();
    for (auto it = msgs.rbegin(); it != msgs.rend() && ids.size() < kMaxQueried; ++it)
        if (deliveredItem(*it)) ids.push_back(rxText(it->clientMsgID()));
    std::reverse(ids.begin(), ids.end());
    return ids;
}

void ChatReactions::afterPage() {
    if (needsFullReactions(rxIDs(), asked_)) launch(&page_, refresh());
}

QCoro::Task<> ChatReactions::refresh() {
    // A call that arrives while a query is running returns at once and is not queued.
    if (page_.groupState().channel || busy_ || !isOpen(&page_)) co_return;
    const QStringList ids = rxIDs();
    if (ids.isEmpty()) co_return;
    // Worked out before the ids join asked_ below; afterwards every id would count as asked and no
    // query would be full.
    const bool full = needsFullReactions(ids, asked_);
    Alive alive(&page_);
    busy_ = true;
    try {
        auto asking = page_.im().biz().queryMsgReactions(page_.who().cid, ids, full,
                                                         full ? QString() : version_);
        const Json reply = co_await std::move(asking);
        if (!alive) co_return;
        const Json version = api::member(reply, "version");
        version_ = version.is_string()   ? QString::fromStdString(version.get<std::string>())
                   : version.is_number() ? QString::fromStdString(version.dump())
                                         : QString();
        // Done before the "same" check, since an unchanged answer also means these ids were asked
        // about.
        for (const QString& id : ids) asked_.insert(id);
        if (api::flag(reply, "same")) {
            busy_ = false;
            co_return;
        }
        const Json counts = api::object(reply, "reactions");
        const Json mine = api::object(reply, "mine");
        for (const QString& id : ids) {
            const std::string key = id.toStdString();
            Json one{{"reactions", api::member(counts, key)}};
            // Only a full query takes my reaction from the reply. Otherwise the stored one is
            // carried over, or fromJson would leave it empty and my mark would vanish.
            if (full)
                one["mine"] = api::member(mine, key);
            else if (const Reactions* had = reactionsOf(id))
                one["mine"] = had->mine.toStdString();
            const Reactions r = Reactions::fromJson(one);
            const bool had = reactions_.contains(id);
            if (!r.shown().empty()) {
                // Only a record that differs goes through put, so unchanged rows are not
                // announced.
                if (!had || reactions_.value(id) != r) put(id, r);
            } else if (had) {
                reactions_.remove(id);
                emit changed(id);
            }
        }
    } catch (...) {
        // Silent: the next tick asks again with the same version.
    }
    if (alive) busy_ = false;  // a closed screen may be gone with its reactions
}

}  // namespace fenk::ui::chat::reactions

#include "moc_chat_reactions.cpp"

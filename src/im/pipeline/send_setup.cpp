// The outbox's IM operations and account, and the pending-upload book-keeping.
#include "im/pipeline/send_setup.h"

#include "im/session/im.h"

#include <QPointer>

namespace fenk {
namespace {

// The client's calls take plain strings, so an absent id is passed as an empty one.
std::string textOf(const std::optional<QString>& id) {
    return id ? id->toStdString() : std::string();
}

}  // namespace

SendSetup::SendSetup(Im& im, QObject* parent) : QObject(parent), im_(im) {
    // Without a store, reads answer an empty text and writes are dropped, so uploads are then not
    // remembered.
    pending_ = std::make_unique<PendingUploads>(
        [this](const QString& key) { return im_.store() ? im_.store()->getString(key) : QString(); },
        [this](QString key, QString text) -> QCoro::Task<> {
            // A plain preference write: nothing to wait for.
            if (im_.store()) im_.store()->setString(key, text);
            // The outer lambda is no coroutine: the text is stored before it returns, and the
            // caller gets a task that is already finished. This lets PendingUploads read, change
            // and write without a gap.
            return []() -> QCoro::Task<> { co_return; }();
        },
        [] { return Clock::I().nowMs(); });

    // The callbacks capture this and use im_, so im_ must outlive this object. outbox_ is declared
    // after pending_ and is destroyed before it, which keeps pending_ valid for the outbox's whole
    // life.
    OutboxDeps deps;
    deps.send = [this](ImMessage m, Id u, Id g) { return sendNow(std::move(m), u, g); };
    deps.find = [this](ImMessage m, Id u, Id g) { return findStored(std::move(m), u, g); };
    deps.reforward = [this](ImMessage m, Id u, Id g) { return forwardCopy(std::move(m), u, g); };
    deps.tag = [this](ImMessage& m, const Id& u, const Id& g) {
        im_.burn().tag(m.edit(), u.value_or(QString()), g.value_or(QString()));
    };
    // The outbox gets a pointer to the live connection state, not a snapshot of it.
    deps.online = &im_.online();
    deps.account = [this] { return activeAccount(); };
    // Filed under the account that sent the message, whoever is active when
    // the upload ends.
    deps.onUploadStart = [this](const ImMessage& m, const Id& u, const Id& g,
                                const QString& account) {
        const QString id = QString::fromStdString(m.clientMsgID());
        if (id.isEmpty() || account.isEmpty()) return;
        // add takes the group before the peer, the reverse of this callback. Both have the same
        // type, so the compiler would not notice a swap.
        im_async::spawn(pending_->add(account, id, g, u));
    };
    deps.onUploadEnd = [this](const ImMessage& m, const QString& account) {
        const QString id = QString::fromStdString(m.clientMsgID());
        if (id.isEmpty() || account.isEmpty()) return;
        im_async::spawn(pending_->remove(account, id));
    };
    // The desktop keeps no foreground service alive while uploads run.
    deps.onBusy = [](bool) {};
    outbox_ = std::make_unique<Outbox>(std::move(deps));

    connect(&im_, &Im::accountStopped, this, [this] {
        // The flag is set before the outbox is told, because the outbox asks for the account
        // through activeAccount and must already see the new answer.
        stopped_ = true;
        outbox_->accountChanged();
    });
    connect(&im_, &Im::accountEntered, this, [this](const std::optional<QString>&) {
        stopped_ = false;
        outbox_->accountChanged();
    });
}

SendSetup::~SendSetup() = default;

std::optional<QString> SendSetup::activeAccount() const {
    // While stopped, the answer is none whatever im_.userID still holds.
    if (stopped_) return std::nullopt;
    return im_.userID.get();
}

QCoro::Task<QString> SendSetup::cidOf(Id groupID, Id userID) {
    // A non-empty group id wins over the peer. An empty group id counts as none, and with neither
    // given the peer id asked for is empty.
    const bool group = groupID && !groupID->isEmpty();
    auto asking = im_.client().conversationManager().getConversationIDBySessionType(
        group ? groupID->toStdString() : textOf(userID),
        group ? imsdk::kSessionGroup : imsdk::kSessionSingle);
    const std::string id = co_await std::move(asking);
    co_return QString::fromStdString(id);
}

QCoro::Task<SendSetup::ImMessage> SendSetup::sendNow(ImMessage message, Id userID, Id groupID) {
    // The notification's title, description and extra data are derived from the message's JSON by
    // the burn rules before the send starts.
    const burn::PushInfo info = im_.burn().pushInfo(message.json());
    imsdk::OfflinePushInfo push;
    push.title = info.title.toStdString();
    push.desc = info.desc.toStdString();
    push.ex = info.ex.toStdString();
    auto sending = im_.client().messageManager().sendMessage(message, textOf(userID),
                                                             textOf(groupID), push, false);
    co_return co_await std::move(sending);
}

QCoro::Task<std::optional<SendSetup::ImMessage>> SendSetup::lookUp(QString conversationID,
                                                                   std::string clientMsgID) {
    // Asks for one id in one conversation, so only the first message of the first result item
    // matters below.
    const Json params = Json::array({Json{{"conversationID", conversationID.toStdString()},
                                          {"clientMsgIDList", Json::array({clientMsgID})}}});
    auto finding = im_.client().messageManager().findMessageList(params);
    const Json result = co_await std::move(finding);
    // The expected shape is {"findResultItems": [{"messageList": [{...}]}]}. Anything else answers
    // none, the same as not found, and resumeUploads then forgets the upload. An error thrown by
    // the client passes through instead.
    if (!result.is_object()) co_return std::nullopt;
    const auto items = result.find("findResultItems");
    if (items == result.end() || !items->is_array() || items->empty()) co_return std::nullopt;
    const Json& first = (*items)[0];
    if (!first.is_object()) co_return std::nullopt;
    const auto list = first.find("messageList");
    if (list == first.end() || !list->is_array() || list->empty() || !(*list)[0].is_object())
        co_return std::nullopt;
    co_return ImMessage((*list)[0]);
}

QCoro::Task<std::optional<SendSetup::ImMessage>> SendSetup::findStored(ImMessage message,
                                                                       Id userID, Id groupID) {
    auto naming = cidOf(groupID, userID);
    const QString cid = co_await std::move(naming);
    auto finding = lookUp(cid, message.clientMsgID());
    co_return co_await std::move(finding);
}

QCoro::Task<SendSetup::ImMessage> SendSetup::forwardCopy(ImMessage message, Id userID,
                                                         Id groupID) {
    Json source = message.json();
    // Only this JSON copy is marked as sent; message keeps its own status.
    source["status"] = imsdk::kMsgSent;
    auto copying = im_.client().messageManager().createForwardMessage(ImMessage(source));
    // The copy is made before the old record is deleted. If copying throws, the function ends here
    // and the old record stays.
    ImMessage copy = co_await std::move(copying);
    // The old record goes from the local store; the copy is sent whatever happens here.
    try {
        auto naming = cidOf(groupID, userID);
        const QString cid = co_await std::move(naming);
        // The old record is deleted under the original clientMsgID. A failure in here is
        // swallowed, since it would otherwise keep the finished copy from being returned.
        auto dropping = im_.client().messageManager().deleteMessageFromLocalStorage(
            cid.toStdString(), message.clientMsgID());
        co_await std::move(dropping);
    } catch (...) {
    }
    co_return copy;
}

}  // namespace fenk

#include "moc_send_setup.cpp"

// The burn-after-reading manager as Im wires it to the account, the back end
// and the IM client.
#include "api/app_config.h"
#include "im/session/im.h"

#include <QPointer>

namespace fenk {

Burn& Im::burn() {
    if (burn_) return *burn_;
    QPointer<Im> self(this);
    Burn::Deps deps;
    deps.currentUser = [self]() -> std::optional<QString> {
        if (!self || !self->session_) return std::nullopt;
        return self->session_->userID;
    };
    deps.burnEnabled = [] { return api::AppConfig::I().c().burn; };
    deps.fetchSeconds = [self](QString peer) -> QCoro::Task<int> {
        auto asking = self->biz().burnSeconds(peer);
        const qint64 seconds = co_await std::move(asking);
        co_return int(seconds);
    };
    deps.saveSeconds = [self](QString peer, int seconds) -> QCoro::Task<void> {
        auto putting = self->biz().setBurn(peer, seconds);
        co_await std::move(putting);
    };
    deps.deleteRemote = [self](QString conversationID, QList<qint64> seqs) -> QCoro::Task<void> {
        auto posting = self->biz().deleteMessages(conversationID, seqs, false);
        co_await std::move(posting);
    };
    deps.deleteLocal = [self](QString conversationID, QString clientMsgID) -> QCoro::Task<void> {
        if (!self) co_return;
        auto reading = self->cachedMessages(conversationID);
        auto cached = co_await std::move(reading);
        if (!self) co_return;
        const std::string id = clientMsgID.toStdString();
        const auto before = cached.size();
        std::erase_if(cached, [&](const ImMessage& m) { return m.clientMsgID() == id; });
        if (cached.size() != before) self->cacheMessages(conversationID, cached);
        if (!self->ready.get()) co_return;
        const std::string cid = conversationID.toStdString();
        auto deleting = self->client_->messageManager().deleteMessageFromLocalStorage(cid, id);
        co_await std::move(deleting);
    };
    deps.find = [self](QString conversationID, QStringList ids) -> QCoro::Task<std::vector<Json>> {
        std::vector<Json> out;
        if (!self || !self->ready.get()) co_return out;
        Json idList = Json::array();
        for (const auto& id : ids) idList.push_back(id.toStdString());
        const Json params = Json::array(
            {Json{{"conversationID", conversationID.toStdString()}, {"clientMsgIDList", idList}}});
        auto finding = self->client_->messageManager().findMessageList(params);
        const Json result = co_await std::move(finding);
        const Json* first = nullptr;
        if (result.is_object() && result.contains("findResultItems") &&
            result["findResultItems"].is_array() && !result["findResultItems"].empty())
            first = &result["findResultItems"][0];
        if (first && first->is_object() && first->contains("messageList") &&
            (*first)["messageList"].is_array())
            for (const auto& m : (*first)["messageList"])
                if (m.is_object()) out.push_back(m);
        co_return out;
    };
    burn_ = std::make_unique<Burn>(std::move(deps));
    // Downloaded copies (pictures, voice fetched on arrival) go with the message.
    burn_->forgetMedia = [this](QStringList urls) -> QCoro::Task<void> {
        if (hooks.forgetDownloads) hooks.forgetDownloads(urls);
        co_return;
    };
    return *burn_;
}

}  // namespace fenk

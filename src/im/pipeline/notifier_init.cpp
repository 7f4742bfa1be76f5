#include "desktop/desktop_bridge.h"
#include "engine/app_lifecycle.h"
#include "im/pipeline/notifier.h"
#include "im/session/im.h"

namespace fenk {

QCoro::Task<> Notifier::init(Im& im) {
    DesktopBridge::onOpenChat = [this](const QString& id) { open(id); };
    DesktopBridge::listen();
    connect(&im, &Im::newMessages, this, [this](const imsdk::ImMessage& m) {
        im_async::spawn(onMessage(m));
    });
    connect(&im, &Im::revoked, this, [this](const Json& revoke) {
        const auto id = revoke.value("clientMsgID", Json()).is_string()
                            ? revoke["clientMsgID"].get<std::string>()
                            : std::string();
        if (!id.empty()) im_async::spawn(onRevoked(QString::fromStdString(id)));
    });
    ports.inFront = [] { return AppLifecycle::I().state() == AppLifecycleState::Resumed; };
    ports.openConversationID = [&im] { return im.openConversationID; };
    ports.myUserID = [&im] { return im.userID(); };
    ports.conversation = [&im](const QString& conversationID) -> std::optional<Json> {
        const std::string id = conversationID.toStdString();
        for (const auto& c : im.conversations())
            if (c.conversationID() == id) return c.json();
        return std::nullopt;
    };
    if (SessionStore* store = im.store()) {
        hidePreview = store->getBool("hidePreview", false);
        chime = store->getBool("chime", true);
    }
    co_return;
}

}  // namespace fenk

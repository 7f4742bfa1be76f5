#include "engine/app_lifecycle.h"
#include "im/pipeline/notifier.h"
#include "im/session/im.h"

namespace fenk {

QCoro::Task<> Notifier::init(Im& im) {
    connect(&im, &Im::newMessages, this, [this](const imsdk::ImMessage& m) {
        im_async::spawn(onMessage(m));
    });
    connect(&im, &Im::revoked, this, [this](const Json& revoke) { revokedRecord(revoke); });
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

void Notifier::revokedRecord(const Json& revoke) {
    // A record that is not an object (or lacks the id) is skipped.
    if (!revoke.is_object()) return;
    const auto it = revoke.find("clientMsgID");
    if (it == revoke.end() || !it->is_string() || it->get<std::string>().empty()) return;
    im_async::spawn(onRevoked(QString::fromStdString(it->get<std::string>())));
}

}  // namespace fenk

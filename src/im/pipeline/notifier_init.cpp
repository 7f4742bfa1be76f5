#include "engine/app_lifecycle.h"
#include "im/pipeline/notifier.h"
#include "im/session/im.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace fenk {

QCoro::Task<> Notifier::init(Im& im) {
    connect(&im, &Im::newMessages, this, [this](const imsdk::ImMessage& m) {
        im_async::spawn(onMessage(m));
    });
    connect(&im, &Im::revoked, this, [this](const Json& revoke) { revokedRecord(revoke); });
    ports.inFront = [] { return AppLifecycle::I().state() == AppLifecycleState::Resumed; };
    ports.openConversationID = [&im] { return im.openConversationID; };
    ports.myUserID = [&im] { return im.userID(); };
    // Looked up for every message, over lists of thousands of chats: by an
    // index made again only after the list changed.
    struct Index {
        bool stale = true;
        std::unordered_map<std::string, size_t> at;
    };
    auto index = std::make_shared<Index>();
    im.conversations.watch(this, [index](const auto&) { index->stale = true; });
    ports.conversation = [&im, index](const QString& conversationID) -> std::optional<Json> {
        const auto& list = im.conversations();
        const std::string id = conversationID.toStdString();
        // A message's chat has just moved to the top (below any pinned ones):
        // a sync changes the list before each message it brings, and making
        // the index again for each of them cost a pass over every chat.
        constexpr size_t kTopChats = 8;
        for (size_t i = 0; i < std::min(list.size(), kTopChats); ++i) {
            const Json& chat = list[i].json();
            const auto it = chat.find("conversationID");
            if (it != chat.end() && it->is_string() && it->get_ref<const std::string&>() == id) return chat;
        }
        if (index->stale) {
            index->at.clear();
            index->at.reserve(list.size());
            for (size_t i = 0; i < list.size(); ++i) index->at.emplace(list[i].conversationID(), i);
            index->stale = false;
        }
        const auto it = index->at.find(id);
        if (it == index->at.end() || it->second >= list.size()) return std::nullopt;
        return list[it->second].json();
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

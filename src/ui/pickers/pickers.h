#pragma once
// The two pickers every feature uses to choose one target: an existing
// conversation, or one friend. Both answer nothing when dismissed.
#include "imsdk/im_types.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QSet>

#include <functional>
#include <optional>

class QWidget;

namespace fenk {
class Im;
}

namespace fenk::ui::pickers {

using ChatFilter = std::function<bool(const imsdk::ImConversation&)>;

struct ConversationPick {
    QString title{};  // default "components.conversationPicker.sendTo"
    ChatFilter only{};
    // When given, a switch row bound to it (forwarding: name the author).
    Observable<bool>* showAuthor = nullptr;
};

// Conversations with a user or group that are not private to the Us space,
// pass `only` and whose name holds the query (case-insensitive), in order.
std::vector<imsdk::ImConversation> pickableChats(const std::vector<imsdk::ImConversation>& chats,
                                                 const QString& query, const ChatFilter& only = {});
// Chats kept private in the Us space; the Us space plugs in here.
ChatFilter& usPrivateChatHook();

QCoro::Task<std::optional<imsdk::ImConversation>> pickConversation(const QWidget* context, Im& im,
                                                                   ConversationPick options = {});

// The friend record as the IM core gives it (userID, nickname, faceURL, remark).
QCoro::Task<std::optional<Json>> pickFriend(const QWidget* context, Im& im, QSet<QString> except = {},
                                            QString title = {});

}  // namespace fenk::ui::pickers

#pragma once
// The reply being written: the message the composer's text answers, set from
// the message menu and shown over the composer (a tap there jumps to it).
// The text Enter sends quotes it, and it clears once that text went out.
#include "ui/chat/feature/chat_feature.h"

#include <QObject>

#include <optional>

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::reply {

class ChatReply : public QObject, public ChatFeature {
    Q_OBJECT
public:
    explicit ChatReply(ChatPage& page);

    const std::optional<imsdk::ImMessage>& replyTo() const { return replyTo_; }
    // refresh: false when the caller rebuilds the composer itself.
    void setReplyTo(std::optional<imsdk::ImMessage> message, bool refresh = true);

    // ChatFeature: the reply over the composer, quoted by the text sent.
    void fillComposer(ComposerArgs& args) override;
    std::optional<imsdk::ImMessage> quoted() const override { return replyTo_; }
    void textSent(const std::optional<imsdk::ImMessage>& quoted) override;

private:
    ChatPage& page_;
    std::optional<imsdk::ImMessage> replyTo_;
};

}  // namespace fenk::ui::chat::reply

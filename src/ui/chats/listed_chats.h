#pragma once
// Which of the conversations the chats tab lists: those the Us space does not
// leave out (the folder tabs count these), and of those the ones in the
// selected folder whose name holds the search text. What each record decided
// is kept by revision, so a new message in one chat of thousands decides that
// chat again and none of the others.
#include "im/kinds/chat_folder.h"
#include "imsdk/im_types.h"
#include "imsdk/record_memo.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace fenk::ui::chats {

class ListedChats {
public:
    using ChatTest = std::function<bool(const imsdk::ImConversation&)>;

    // What leaves chats out: the Us space's test (empty when it hides none),
    // the selected folder and the search text (lower case, trimmed). Every
    // chat is decided again at the next update.
    void setRules(ChatTest hides, std::optional<ChatFolder> folder, QString query);
    // all: the conversation list in order; the rows point into it.
    void update(const std::vector<imsdk::ImConversation>& all);

    // The chats the Us space leaves in, in order.
    const std::vector<const imsdk::ImConversation*>& base() const { return base_; }
    // Of those, the ones the folder and the search keep: the rows listed.
    const std::vector<const imsdk::ImConversation*>& shown() const { return shown_; }
    // How many times a chat was decided (tests, benchmarks).
    size_t decided() const { return memo_.derived(); }

private:
    struct Decision {
        bool hidden = false, shown = false;
    };
    Decision decide(const imsdk::ImConversation& c) const;

    ChatTest hides_;
    std::optional<ChatFolder> folder_;
    QString query_;
    imsdk::RecordMemo<Decision> memo_;
    std::vector<const imsdk::ImConversation*> base_, shown_;
};

}  // namespace fenk::ui::chats

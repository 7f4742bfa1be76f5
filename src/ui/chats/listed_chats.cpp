/*
 * Sorts the conversations into two row lists in one pass over the memo's decisions. New rules
 * reach the lists only at the next update.
 */
#include "ui/chats/listed_chats.h"

namespace fenk::ui::chats {

void ListedChats::setRules(ChatTest hides, std::optional<ChatFolder> folder, QString query) {
    hides_ = std::move(hides);
    folder_ = std::move(folder);
    query_ = std::move(query);
    // The kept decisions rest on the old rules, so none may survive the change.
    memo_.clear();
}

ListedChats::Decision ListedChats::decide(const imsdk::ImConversation& c) const {
    Decision d;
    d.hidden = hides_ && hides_(c);
    // Only the name is lowered here: a capital in query_ would never match.
    d.shown = !d.hidden && (!folder_ || folders::inFolder(*folder_, c.json())) &&
              (query_.isEmpty() || QString::fromStdString(c.showName()).toLower().contains(query_));
    return d;
}

void ListedChats::update(const std::vector<imsdk::ImConversation>& all) {
    memo_.update(all, [this](const imsdk::ImConversation& c) { return decide(c); });
    base_.clear();
    shown_.clear();
    base_.reserve(all.size());
    shown_.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const Decision& d = memo_.at(i);
        if (d.hidden) continue;
        // A row is an address inside all, so that vector must outlive the rows and not reallocate.
        base_.push_back(&all[i]);
        if (d.shown) shown_.push_back(&all[i]);
    }
}

}  // namespace fenk::ui::chats

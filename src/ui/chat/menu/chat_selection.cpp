// Selection mode: picking several messages of the chat (the rows show pick
// marks, the bar stands in place of the composer) to delete them or add
// them to a note. Picking the last one off keeps the mode on.
#include "ui/chat/menu/chat_menu.h"

#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/message_list.h"
#include "ui/chat/selection/pick_bar.h"
#include "ui/kit/lifetime.h"

#include <algorithm>

namespace fenk::ui::chat::menu {

// Starts the mode with just this message picked; picks left from an earlier run are replaced, not
// added to.
void ChatMenu::_startSelect(const QString& clientMsgID) {
    _selecting = true;
    _picked = {clientMsgID};
    _refreshSelection();
}

void ChatMenu::_togglePick(const QString& clientMsgID) {
    // A toggle that arrives while the mode is off is dropped, so the pick set changes here only
    // during selection.
    if (!_selecting) return;
    if (_picked.contains(clientMsgID))
        _picked.remove(clientMsgID);
    else
        _picked.insert(clientMsgID);
    _refreshSelection();
}

void ChatMenu::_stopSelect() {
    // With nothing to leave, the return here avoids a needless refresh and a selectionChanged
    // signal.
    if (!_selecting && _picked.isEmpty()) return;
    _selecting = false;
    _picked.clear();
    _refreshSelection();
}

// Walks the page's messages and not the pick set, so the result follows the page's order and a
// picked id that is not among them drops out.
std::vector<imsdk::ImMessage> ChatMenu::pickedInOrder() const {
    std::vector<imsdk::ImMessage> out;
    for (const auto& m : page_.messages())
        if (_picked.contains(QString::fromStdString(m.clientMsgID()))) out.push_back(m);
    return out;
}

void ChatMenu::_refreshSelection() {
    pickBar_->setCount(int(_picked.size()));
    pickBar_->setAddNoteShown(bool(chatMenuExtras().addToNote));
    MessageList* list = page_.list();
    if (_selecting) {
        // The list gets a function, not a copy: it reads the current picks whenever it is called.
        // An empty function turns the marks off.
        list->setPicking([this](const QString& key) { return _picked.contains(key); });
    } else {
        list->setPicking({});
    }
    page_.frame()->refresh();
    emit selectionChanged();
}

QCoro::Task<> ChatMenu::_addPickedToNote() {
    const ChatMenuExtras& extras = chatMenuExtras();
    if (!extras.addToNote) co_return;
    std::vector<imsdk::ImMessage> candidates;
    for (const auto& m : pickedInOrder())
        if (extras.clippable && extras.clippable(m)) candidates.push_back(m);
    // Send times below zero count as 0, so -1 and 0 tie; the stable sort then leaves tied messages
    // in page order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const imsdk::ImMessage& a, const imsdk::ImMessage& b) {
        return std::max<qint64>(a.sendTime(), 0) < std::max<qint64>(b.sendTime(), 0);
    });
    if (candidates.empty()) {
        _say(i18n::t("noteShare.nothingToAdd"));
        co_return;
    }
    Alive alive(&page_);
    auto adding = extras.addToNote(page_, std::move(candidates));
    const bool added = co_await std::move(adding);
    // The page may be gone after the wait, so the mode ends only if it still lives. A failed add
    // keeps the picks.
    if (added && alive) _stopSelect();
}

}  // namespace fenk::ui::chat::menu

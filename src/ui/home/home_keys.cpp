// The home window's in-app shortcuts: search, new chat, settings, jump to
// chat 1-9, previous/next chat and close, resolved through the user's
// bindings. They act only while nothing covers the window.
#include <QApplication>
#include <QResizeEvent>

#include <algorithm>
#include <QKeyEvent>

#include "desktop/desktop_keys.h"
#include "im/session/im.h"
#include "ui/home/home_page.h"
#include "ui/home/home_services.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/nav/split.h"

namespace fenk::ui {

// The page installs itself as a filter on the whole application, so events of unrelated objects
// pass through here as well. Returning false lets an event go on to its receiver; true swallows
// it.
bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    // The width offered to the window, also while a page covers it.
    if (event->type() == QEvent::Resize && watched == Navigator::of(this)) {
        layoutFor(static_cast<QResizeEvent*>(event)->size().width());
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // Only the first delivery (to the focus widget) inside this window.
    if (!target || (target != this && !isAncestorOf(target))) return false;
    if (target != QApplication::focusWidget() && target != this) return false;
    return handleKey(static_cast<QKeyEvent*>(event));
}

// Counts as covered when the page is in no navigator, when another page lies on top, or when the
// overlay has a modal or an entry in its lock layer.
bool HomePage::isCovered() const {
    Navigator* root = Navigator::of(this);
    if (!root || root->top() != this) return true;
    Overlay* overlay = root->overlay();
    return overlay && (overlay->hasModal() || !overlay->entries(Overlay::Layer::Lock).isEmpty());
}

bool HomePage::handleKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || isCovered()) return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const auto combo = shortcuts::comboOf(
        event->key(), mods.testFlag(Qt::AltModifier), mods.testFlag(Qt::ControlModifier),
        mods.testFlag(Qt::MetaModifier), mods.testFlag(Qt::ShiftModifier));
    if (!combo) return false;
    const auto shortcut = shortcuts::shortcutFor(*combo, DesktopKeys::bindings().get());
    if (!shortcut) return false;
    using shortcuts::ShortcutKind;
    // A held key repeats only for moving through the chats. For the other actions the repeats are
    // swallowed, so they neither act again nor reach the focused field.
    if (event->isAutoRepeat() && shortcut->kind != ShortcutKind::move) return true;
    switch (shortcut->kind) {
        case ShortcutKind::search: focusSearch(); break;
        case ShortcutKind::newChat: HomeServices::I().openAddFriend(this); break;
        case ShortcutKind::settings: setTab(2); break;
        case ShortcutKind::jump: jumpTo(shortcut->arg); break;
        case ShortcutKind::move: moveBy(shortcut->arg); break;
        case ShortcutKind::close: closePane(); break;
    }
    // A bound key is used up even if its action found nothing to do, such as a jump past the end
    // of the list.
    return true;
}

void HomePage::focusSearch() {
    setTab(0);
    // The conversation list names its search field so.
    if (auto* field = body(0)->findChild<QWidget*>("chatSearch")) field->setFocus();
}

// Counts from 0 in the same list that moveBy() walks; an index outside it leaves tab and pane
// alone.
void HomePage::jumpTo(int index) {
    const auto list = HomeServices::I().chatListChats(im_.conversations.get());
    if (index < 0 || index >= int(list.size())) return;
    setTab(0);
    split::showChat(Navigator::of(this), list[size_t(index)]);
}

// Steps from the chat in the pane and stops at the ends. With five chats and the last one shown,
// +1 is clamped back to index 4 and nothing happens. With no chat shown, or one that is not in the
// list, a positive step opens the first chat and any other the last.
void HomePage::moveBy(int step) {
    const auto list = HomeServices::I().chatListChats(im_.conversations.get());
    if (list.empty()) return;
    const auto& pane = split::pane().get();
    const QString shown = pane ? pane->chatID() : QString();
    int at = -1;
    for (int i = 0; !shown.isEmpty() && i < int(list.size()); ++i)
        if (QString::fromStdString(list[size_t(i)].conversationID()) == shown) at = i;
    int target;
    if (at < 0)
        target = step > 0 ? 0 : int(list.size()) - 1;
    else
        target = std::clamp(at + step, 0, int(list.size()) - 1);
    if (target == at) return;
    split::showChat(Navigator::of(this), list[size_t(target)]);
}

void HomePage::closePane() {
    if (!split::wide().get() || !split::pane().get()) return;
    // Pages opened on top of the chat go first, one for each press; the chat itself closes only
    // when it is the last page in the pane.
    if (auto* nested = split::paneNavigator(); nested && nested->depth() > 1) {
        nested->maybePop();
        return;
    }
    split::closePaneChat();
}

}  // namespace fenk::ui

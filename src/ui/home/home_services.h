#pragma once
// What the home window uses of the features built on top of it: the Us
// space and its lock, the square's switch, moments, stories and video
// preloading. Until a feature plugs in, its entry answers "absent": no Us
// chats, no lock, the square shown, no header views, nothing started.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "imsdk/im_types.h"
#include "util/observable.h"

namespace fenk::ui {

struct HomeServices {
    static HomeServices& I();
    HomeServices();

    // Bumped by a feature whenever something below changes its answer.
    Observable<int> changed{0};
    // Each increase asks the home window to show the Us tab.
    Observable<int> usOpenRequests{0};

    std::function<bool()> usHiddenMode = [] { return false; };
    std::function<bool()> usLockOn = [] { return false; };
    std::function<bool()> usLocked = [] { return false; };
    // Whether the Us filtering is active (Us chats left out of the chat list).
    std::function<bool()> usActive = [] { return false; };
    std::function<qint64(const std::vector<imsdk::ImConversation>&)> usUnread =
        [](const std::vector<imsdk::ImConversation>&) { return qint64(0); };
    // Whether the chat list leaves a chat out (a chat of the Us space while
    // filtering). Asked once per pass over the list: the test it answers
    // holds what it needs, and is empty when nothing is left out.
    using ChatTest = std::function<bool(const imsdk::ImConversation&)>;
    std::function<ChatTest()> chatListHides = [] { return ChatTest(); };
    // The conversation list's chats in order, without those it leaves out (a copy).
    std::vector<imsdk::ImConversation> chatListChats(const std::vector<imsdk::ImConversation>& all) const;
    std::function<void()> usEntered = [] {};
    std::function<void()> usLeft = [] {};
    std::function<void()> usBackground = [] {};
    std::function<void()> usLockNow = [] {};
    std::function<void()> loadCircle = [] {};

    // The square's switch from the server: nullopt until known.
    std::function<std::optional<bool>()> squareEnabled = [] { return std::optional<bool>(); };
    // The square's videos pane is on screen: the narrow tab bar blends into its dark look.
    Observable<bool> squareVideos{false};
    std::function<void(bool open)> momentsTabOpen = [](bool) {};
    // Header views of the wide sidebar and the narrow top bar (null: none).
    std::function<QWidget*(QWidget* parent)> storiesHeader = [](QWidget*) { return nullptr; };

    // Header actions owned by the contacts, groups and channels screens.
    std::function<void(QWidget* context)> openAddFriend;
    std::function<void(QWidget* context)> showNewChatMenu;
    std::function<void(QWidget* context)> openNewGroup;
    std::function<void(QWidget* context)> openNewChannel;
    // The contacts shortcut of the chats header while the contacts tab is hidden.
    std::function<QWidget*(QWidget* parent)> contactsButton = [](QWidget*) { return nullptr; };
    std::function<QWidget*(QWidget* parent)> usAddButton = [](QWidget*) { return nullptr; };
    // The Us tab's body (null: a placeholder).
    std::function<QWidget*(QWidget* parent)> usTab = [](QWidget*) { return nullptr; };
    std::function<QWidget*(QWidget* parent)> momentsMenuButton = [](QWidget*) { return nullptr; };
    std::function<QWidget*(QWidget* parent)> momentsComposeButton = [](QWidget*) {
        return nullptr;
    };

    // Run when a home window starts and when it goes (moments store, square
    // state, video preloading).
    std::function<void()> start = [] {};
    std::function<void()> stop = [] {};
};

}  // namespace fenk::ui

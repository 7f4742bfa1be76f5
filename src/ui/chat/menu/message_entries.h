#pragma once
// Which actions the chat's message menu offers for one message, in order.
// The chat fills a context from its state; the rules here only read it, so
// the table of entries can be checked without a screen.
#include "ui/chat/menu/menu_entry.h"

#include <optional>

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat::menu {

struct MessageMenuContext {
    QString me{};
    bool group = false;    // a group or channel conversation
    bool channel = false;  // the group is a broadcast channel
    // The message is shown as coming from the channel itself (a post, or any
    // message of a channel before its data is loaded).
    bool fromChannel = false;
    int myRole = 0;
    bool deleteRight = false;  // my admin rights in the group grant deleting messages
    bool composerDisabled = false;
    bool editing = false;
    QString peer{};  // the peer of a one-to-one chat
    bool peerIsBot = false;
    // server configuration
    bool editEnabled = true;
    int editMinutes = 5;
    int revokeHours = 24;
    bool nudgeOn = false;
    // what the chat knows about this message
    QString selection{};
    bool hasMediaSource = false;
    std::optional<bool> translationShown{};  // none: cannot be translated
    bool favoritable = false;
    bool clippable = false;
    std::optional<QString> pinKey{};   // "pin" or "unpin"
    std::optional<QString> keepKey{};  // "keep" or "unkeep"
    bool readersOffered = true;        // the readers sheet is there to open
};

// Service lines and messages still sending open no menu.
bool messageMenuOpens(const imsdk::ImMessage& m);
bool canMentionSender(const MessageMenuContext& c, const imsdk::ImMessage& m);
// The role a revoke may use: mine in a group whose admin rights let me delete messages.
int revokeRole(const MessageMenuContext& c);
bool canRevokeMessage(const MessageMenuContext& c, const imsdk::ImMessage& m);
// The entries in the chat's order, the burn filter applied.
std::vector<MenuEntry> messageEntries(const MessageMenuContext& c, const imsdk::ImMessage& m);
// The person menu of a group message's sender.
std::vector<MenuEntry> personEntries(const MessageMenuContext& c, const imsdk::ImMessage& m);

}  // namespace fenk::ui::chat::menu

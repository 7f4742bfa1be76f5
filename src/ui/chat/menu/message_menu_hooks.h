#pragma once
// What the message menu hands to the reactions, the readers sheet and the
// media copy, which plug in here. An empty hook hides its entry (no quick
// reaction row without quickReactions and react). anchor is always the
// chat screen (a ui::chat::ChatPage) the menu was opened on.
#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat::menu {

struct MessageMenuHooks {
    // Picks (or, with my current emoji, takes back) a reaction on the message.
    std::function<void(QWidget* anchor, const imsdk::ImMessage& message, const QString& emoji)> react;
    // The readers sheet of one of my sent messages of this chat.
    std::function<void(QWidget* anchor, const imsdk::ImMessage& message)> showReaders;
    // Puts the message's picture (as PNG) or file on the clipboard; throws on failure.
    std::function<QCoro::Task<>(const imsdk::ImMessage& message, bool mine)> copyMedia;
    // The reaction set, in its order.
    std::function<QStringList()> quickReactions;
    // Whether the message may be reacted to on this screen (none: any sent message).
    std::function<bool(QWidget* anchor, const imsdk::ImMessage& message)> canReact;
    // My current reaction on a message, "" when none (the mark in the quick row).
    std::function<QString(QWidget* anchor, const imsdk::ImMessage& message)> myReaction;
    // Whether copyMedia has something to copy for the message.
    std::function<bool(const imsdk::ImMessage& message, bool mine)> hasMediaSource;
};

MessageMenuHooks& messageMenuHooks();

}  // namespace fenk::ui::chat::menu

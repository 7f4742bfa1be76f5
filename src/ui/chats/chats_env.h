#pragma once
// What the chats and contacts screens reach outside themselves: the IM
// session (Im::I() unless a test hands in its own) and the screens of areas
// that are built elsewhere, wired in by the application. An unset hook shows
// nothing.
#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>

#include "util/json.h"

class QWidget;

namespace fenk {
class Im;
}

namespace fenk::ui::chats {

Im& im();
// nullptr goes back to Im::I().
void setIm(Im* instance);

// Pages of other areas that these screens open.
enum class Screen {
    friendRequests,
    groups,
    tags,
    bots,
    blacklist,
    userProfile,  // arg: user id
    newGroup,
    newChannel,
    publicGroups,
    myQr,
    channel,  // arg: the channel card as JSON text
};

struct ChatsHooks {
    // The page for a screen of another area; null while that area is not built.
    std::function<QWidget*(Screen screen, const QString& arg)> pageFor;
    // Asks for an invite link or token and joins (the groups area).
    std::function<QCoro::Task<>(QWidget* context)> joinByLink;
    // Broadcast channels: whether a group is one, and finding one by name.
    std::function<bool(const QString& groupID)> isChannel;
    std::function<QCoro::Task<std::optional<Json>>(QString name)> channelByName;
    // Whether the server configuration turns channels on.
    std::function<bool()> channelsEnabled;
};
ChatsHooks& hooks();

// Opens page from context: into the right pane from the sidebar in the wide
// layout, else on the nearest navigator.
void push(QWidget* context, QWidget* page);
// Opens the page of another area when it exists.
void openScreen(QWidget* context, Screen screen, const QString& arg = {});

}  // namespace fenk::ui::chats

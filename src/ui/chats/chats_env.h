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
#include "util/observable.h"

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
    // A channel row's summary of its latest message (message JSON, me, the
    // channel's group id); unset: the plain message summary.
    std::function<QString(const Json& message, const QString& me, const QString& groupID)>
        channelPreview;

    // Pairs and streaks: the heart of a couple and the streak badge text of
    // a one-to-one peer (empty: none).
    std::function<bool(const QString& peerID)> isCouple;
    std::function<QString(const QString& peerID)> streakBadge;

    // The Us space: whether its tab is shown (the row menu offers moving a
    // chat there), moving one chat in, and the search field's PIN entry
    // (true: the text unlocked the hidden space).
    std::function<bool()> usShown;
    std::function<QCoro::Task<>(QWidget* context, QString conversationID)> moveToUs;
    std::function<QCoro::Task<bool>(QString text)> usSearchEntry;

    // The stories row above the conversation list (it keeps the story store
    // fresh while shown); null: no row.
    std::function<QWidget*(QWidget* parent)> storiesRow;
};
ChatsHooks& hooks();
// Bumped by the features above whenever one of their answers for the rows
// changes (pairs, streaks, channels); the list repaints its rows.
Observable<int>& rowMarksChanged();

// Opens page from context: into the right pane from the sidebar in the wide
// layout, else on the nearest navigator.
void push(QWidget* context, QWidget* page);
// Opens the page of another area when it exists.
void openScreen(QWidget* context, Screen screen, const QString& arg = {});

}  // namespace fenk::ui::chats

#pragma once
// The one way a feature plugs into the chat screen. A feature (edit mode,
// the reply being written, attachments, pins, burn, search, translation,
// reactions, scheduling, bot extras, live location, channel posts, couple
// tips) is its own object in its own folder and keeps its own state. Through
// its ChatPage it reads the conversation, its group and the loaded messages
// (conv, who, groupState, messages, listState), hears of their changes (the
// signals paged, arrived, receiptsArrived, rebuilt), and adds to the screen
// only through the page's slots: a banner (bannerSlot), the bar over the list
// (pinBarSlot), the composer area (composerSlot), a composer tool
// (fillComposer), the view of an empty chat (emptyView), a more-menu entry
// (frame::ChatFrame::moreActions), a message-menu entry
// (menu::chatMenuExtras) and what it overrides here. A feature registers
// itself with ChatPage::addFeature when it is made (chat_features.cpp makes
// them); another feature finds it with ChatPage::feature<T>().
#include "imsdk/im_types.h"
#include "ui/chat/row_painter.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>

#include <optional>

class QWidget;

namespace fenk::ui {
struct ComposerArgs;
}

namespace fenk::ui::chat {

class ChatFeature {
public:
    virtual ~ChatFeature() = default;
    // The page is built and follows its conversation: timers and first loads start here.
    virtual void opened() {}
    // The chat is closing: timers stop and work still queued for it is dropped.
    virtual void closing() {}
    // What the feature adds to the composer's tools; asked at every rebuild
    // of the composer, in the order the features were added.
    virtual void fillComposer(ComposerArgs& args) { (void)args; }
    // The text Enter sends, as this feature would have it, in the order the
    // features were added; none when the feature took it (edit mode saves it)
    // or refused it (a failed draft translation said so): nothing goes out.
    virtual QCoro::Task<std::optional<QString>> outgoingText(QString text) { co_return text; }
    // The message the text Enter sends answers (the first feature's that has one).
    virtual std::optional<imsdk::ImMessage> quoted() const { return std::nullopt; }
    // The text Enter sent became a message; quoted: the message it answers.
    virtual void textSent(const std::optional<imsdk::ImMessage>& quoted) { (void)quoted; }
    // The names the feature put into the composer after "@" (user id ->
    // name): a text sent in a group mentions those it still holds.
    virtual void fillMentions(QHash<QString, QString>& names) const { (void)names; }
    // What the message area shows in place of the empty-chat label while the
    // chat has no messages (the first feature's that has one); none: the label.
    virtual QWidget* emptyView() { return nullptr; }
    // What the feature adds to a message's row (marks, chips, translation).
    // Asked for every row laid out or painted, so it must be cheap.
    virtual void fillRow(const imsdk::ImMessage& message, RowState& state) const {
        (void)message;
        (void)state;
    }
    // A click on a part of a row that this feature drew; true when handled.
    virtual bool rowAction(const QString& key, const RowHit& hit) {
        (void)key;
        (void)hit;
        return false;
    }
};

}  // namespace fenk::ui::chat

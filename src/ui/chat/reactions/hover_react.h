#pragma once
// Reactions on the chat's rows: the round button that fades in beside the
// bubble under the pointer (a press opens the reaction menu there), taps on
// the chips under bubbles, and what each row is told to draw.
#include "engine/clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat {
class ChatPage;
class MessageList;
struct RowState;
}  // namespace fenk::ui::chat

namespace fenk::ui::chat::reactions {

class HoverReact : public QObject {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 120;
    static constexpr int kFadeTickMs = 16;

    explicit HoverReact(ChatPage& page);
    static HoverReact* of(const ChatPage* page);

    // The button's opacity on a row (0 hidden, 1 shown).
    double opacityOf(const QString& clientMsgID) const { return opacity_.value(clientMsgID, 0.0); }
    const QString& hovered() const { return hovered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(const QString& key);
    void step();

    ChatPage& page_;
    // Held apart from the page: the viewport's events still come while the page is torn down.
    QPointer<MessageList> list_;
    QPointer<QWidget> viewport_;
    QString hovered_;
    QHash<QString, double> opacity_;
    // Fades run on the app clock, so they follow a test's fake one.
    TimerHandle fade_;
    qint64 lastStepMs_ = 0;
};

// Creates the page's reactions and hover button and connects them to its list.
void installReactions(ChatPage* page);
// Fills the reaction fields of a row's state.
void fillReactionState(const ChatPage& page, const imsdk::ImMessage& m, RowState& state);

}  // namespace fenk::ui::chat::reactions

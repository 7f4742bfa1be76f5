#pragma once
// Reactions on the chat's rows: the round button that fades in beside the
// bubble under the pointer (a press opens the reaction menu there), taps on
// the chips under bubbles, and what each row is told to draw.
#include "engine/clock.h"
#include "ui/chat/feature/chat_feature.h"

#include <QHash>
#include <QObject>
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

class HoverReact : public QObject, public ChatFeature {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 120;
    static constexpr int kFadeTickMs = 12;  // ten steps over the fade

    explicit HoverReact(ChatPage& page);
    static HoverReact* of(const ChatPage* page);

    // The button's opacity on a row (0 hidden, 1 shown).
    double opacityOf(const QString& clientMsgID) const { return double(shownMs_.value(clientMsgID, 0)) / kFadeMs; }
    const QString& hovered() const { return hovered_; }
    // A row's reaction chips and its button's fade.
    void fillRow(const imsdk::ImMessage& m, RowState& s) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(const QString& key);
    void step();

    ChatPage& page_;
    // Held apart from the page and compared without casts: the viewport's
    // events still come while the page and its list are torn down.
    MessageList* list_;
    const QObject* viewport_;
    QString hovered_;
    QHash<QString, int> shownMs_;  // how far each button has faded in, 0..kFadeMs
    // Fades run on the app clock, so they follow a test's fake one.
    TimerHandle fade_;
    qint64 lastStepMs_ = 0;
};

// Creates the page's reactions and hover button and connects them to its list.
void installReactions(ChatPage* page);
// Fills the reaction fields of a row's state.
void fillReactionState(const ChatPage& page, const imsdk::ImMessage& m, RowState& state);

}  // namespace fenk::ui::chat::reactions

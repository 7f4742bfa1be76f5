#pragma once
// Mentions in a group chat: the member sheet after "@", a sender's name put
// in from the message menu, and the names inserted so far, which a text sent
// to the group carries as mentions while it still holds them.
#include "ui/chat/feature/chat_feature.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::mention {

class ChatMentions : public QObject, public ChatFeature {
    Q_OBJECT
public:
    explicit ChatMentions(ChatPage& page);

    // ChatFeature: "@" opens the sheet (not in a channel); the names go with the text.
    void fillComposer(ComposerArgs& args) override;
    void fillMentions(QHash<QString, QString>& names) const override;

    // user id -> the name inserted after "@"
    const QHash<QString, QString>& mentioned() const { return mentioned_; }
    // Opens the member sheet and inserts the picked name.
    QCoro::Task<> _pick();
    // Inserts "@name" at the caret and gives the composer the keyboard.
    void mention(const QString& userID, const QString& name);

private:
    ChatPage& page_;
    QHash<QString, QString> mentioned_;
};

}  // namespace fenk::ui::chat::mention

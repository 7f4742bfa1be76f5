#pragma once
// Edit mode of the chat screen: entering and leaving it, saving an edit of a
// text or a media caption through the back end, and fetching the edits made
// on other devices for the loaded messages. Its own object: the page asks it
// what is being edited and hands it Enter (ChatFeature); it changes the page only through
// the page's public side.
#include "imsdk/im_types.h"
#include "ui/chat/feature/chat_feature.h"

#include <qcoro/qcorotask.h>
#include <QObject>

#include <QStringList>

#include <optional>

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::edit {

class ChatEdit : public QObject, public ChatFeature {
    Q_OBJECT
public:
    explicit ChatEdit(ChatPage& page);

    // ChatFeature: the composer's edit bar and Up key; Enter saves the edit.
    void opened() override;
    void fillComposer(ComposerArgs& a) override;
    QCoro::Task<std::optional<QString>> outgoingText(QString text) override;

    // The message being edited (none outside edit mode).
    const std::optional<imsdk::ImMessage>& editing() const { return editing_; }
    // Enters edit mode for a message (the message menu's edit, and _editLast).
    void _startEdit(const imsdk::ImMessage& m);
    void _editLast();
    QCoro::Task<> _saveEdit(imsdk::ImMessage m, QString text);
    // A picture's, video's or file's caption, changed in the caption dialog.
    QCoro::Task<> _editCaption(imsdk::ImMessage m);
    void _stopEditing();
    // Leaves edit mode and puts a revoked message's text in the composer.
    void _reEdit(const QString& text);
    // Leaves edit mode without touching the composer (a reply takes over).
    void drop() { editing_.reset(); }
    // Asks which loaded messages were edited; front >= 0: only the first
    // front messages (a page just loaded) and those an earlier ask missed.
    QCoro::Task<> _fetchEdits(int front = -1);

private:
    ChatPage& page_;
    std::optional<imsdk::ImMessage> editing_;
    bool fetching_ = false;
    int unasked_ = 0;  // front messages no ask looked at yet (-1: every message)
    QStringList unanswered_;
    bool pagedOnce_ = false;  // the first page replaces what the chat showed: every message is new  // the newest ids of a failed ask, asked again next time
};

}  // namespace fenk::ui::chat::edit

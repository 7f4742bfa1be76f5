#pragma once
// What reaches a chat besides typed text: the composer's attach tools
// (media, camera, files, location, article, favorite, contact card), the
// send preview, pictures pasted or captured, files dropped on the screen,
// voice notes and stickers. Its own object: it reads and sends through the
// page's public side and keeps the drag state and the screenshot target.
// The page never names it (chat_features.cpp makes it).
#include "ui/chat/feature/chat_feature.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>

class QKeyEvent;

namespace fenk {
struct Sticker;
}
namespace fenk::imsdk {
class ImMessage;
}
namespace fenk::ui {
struct ComposerArgs;
struct SendChoice;
struct SendItem;
struct SendPreviewArgs;
struct VoiceNote;
}  // namespace fenk::ui
namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::attach {

class DropHintOverlay;

class ChatAttach : public QObject, public ChatFeature {
    Q_OBJECT
public:
    explicit ChatAttach(ChatPage& page);
    ~ChatAttach() override;

    // Takes drops and keys on the screen and becomes the screenshot target.
    void install();
    // ChatFeature: the screenshot target goes with the chat; the composer's
    // attach, article, paste, drop, screenshot, voice and sticker tools.
    void closing() override;
    void fillComposer(ComposerArgs& a) override;

    QCoro::Task<> _attachKind(QString kind);
    QCoro::Task<> _preview(QList<ui::SendItem> items, bool once = false);
    ui::SendPreviewArgs _previewArgs(const QList<ui::SendItem>& items, const QString& caption, bool once);
    QCoro::Task<> _sendChoice(ui::SendChoice choice, bool once);
    static ui::SendItem _mediaItem(const QString& path);
    static qint64 _sizeOf(const QString& path);
    QCoro::Task<bool> _sendImage(QString path, QString caption, bool once);
    QCoro::Task<bool> _sendVideo(QString path, QString caption, bool once, bool fallbackToFile);
    QCoro::Task<bool> _sendFile(QString path, QString name, QString caption);
    void _pasteImage(const QByteArray& png);
    void _onDrop(const QStringList& paths);
    QCoro::Task<> _screenshot();
    bool _pasteKey(QKeyEvent* e);
    // Print Screen down or up reports a screenshot to the chat; never handled.
    bool _printScreenKey(const QKeyEvent* e);
    QCoro::Task<> _sendContactCard();
    QCoro::Task<> _sendVoice(ui::VoiceNote note);
    QCoro::Task<> _sendSticker(Sticker sticker);
    bool dragging() const { return dragging_; }
    void _setDragging(bool on);

private:
    ChatPage& page_;
    bool dragging_ = false;
    quint64 screenshotTarget_ = 0;
    DropHintOverlay* dropOverlay_ = nullptr;
};

}  // namespace fenk::ui::chat::attach

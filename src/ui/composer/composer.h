#pragma once
// The message input bar at the foot of a chat: the text field, the tool row,
// the send button, the reply and edit bars and a bot's command list. It never
// creates or sends a message: it calls back the chat screen, which owns the
// text (through text(), setText()) and rebuilds it with new arguments.
#include "api/records/bot_payload.h"
#include "services/stickers.h"
#include "imsdk/im_types.h"
#include "ui/composer/composer_text.h"
#include "ui/composer/toolbar_layout.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QKeyEvent;
class QPushButton;

namespace fenk::ui {

class ComposerField;
class ToolButton;
class BotCommandList;

using Action = std::function<void()>;

// A finished voice recording: an AAC .m4a file and its whole seconds (1..60).
struct VoiceNote {
    QString path;
    int seconds = 0;
};

// What the chat screen builds the composer with. An absent callback hides
// or disables what depends on it.
struct ComposerArgs {
    std::function<void(QString kind)> onAttach;  // "media", "file", "camera", ... "once"
    Action onArticle;  // the article editor; before onAttach for "article"
    bool burnOffered = false;
    std::function<void(QString kind)> onCall;    // "voice" or "video"
    Action onSend;
    std::optional<imsdk::ImMessage> replyTo;
    Action onCancelReply;
    Action onTapReply;
    std::optional<imsdk::ImMessage> editing;
    int focusTick = 0;
    Action onCancelEdit;
    QString myUserID;
    std::optional<QString> disabledReason;
    Action onChannelSchedule;
    Action onSchedule;
    int scheduledCount = 0;
    Action onOpenScheduled;
    Action onMention;
    Action onEditLast;
    std::function<void(QByteArray png)> onPasteImage;
    std::function<void(QStringList paths)> onDropFiles;
    Action onScreenshot;
    bool draftOn = false;
    Action onToggleDraft;
    QList<BotCommand> commands;
    std::function<void(QString command)> onCommand;
    std::function<void(VoiceNote)> onVoice;
    // Stickers: absent where the chat offers none (no panel tabs, no suggestions).
    std::function<void(Sticker)> onSticker;
    QString recentStickers;  // "stickerRecent"
    QString mascot;          // "stickerMascot"
};

// Pieces of the composer that come with later work: a tool whose piece is
// not registered here is left out of the bar and the "more" menu.
struct ComposerExtensions {
    // Opens or closes the emoji and sticker panel under the tool row.
    std::function<void(class Composer&, bool open)> emojiPanel;
    // Starts a voice recording in place of the text field.
    std::function<void(class Composer&)> startRecording;
    // Whether a recording runs (Escape cancels it first).
    std::function<bool(const class Composer&)> recording;
    std::function<void(class Composer&)> cancelRecording;
    // After every refresh (text, arguments, panel): suggestions follow.
    std::function<void(class Composer&)> changed;
};
ComposerExtensions& composerExtensions();

class Composer : public QWidget {
    Q_OBJECT
public:
    explicit Composer(QWidget* parent = nullptr);
    ~Composer() override;

    // A rebuild by the chat screen: applies the focus rules on changes.
    void setArgs(ComposerArgs args);
    const ComposerArgs& args() const { return args_; }

    // The shared text model.
    QString text() const;
    void setText(const QString& text);  // caret at the end
    void clear() { setText({}); }
    ComposerField* field() const { return field_; }

    // What the tool row offers now, in the layout's order.
    QStringList barTools() const;
    QStringList moreTools() const;
    bool offered(const QString& tool) const;
    QList<BotCommand> shownCommands() const;
    int commandIndex() const { return commandIndex_; }
    bool sendEnabled() const;
    bool emojiOpen() const { return emojiOpen_; }

    // Handlers of the text field's keys; true when consumed.
    bool onKey(QKeyEvent* e);
    // Files, then a picture, then text from the clipboard.
    void paste();
    // The panel's delete: one user-perceived character before the caret.
    void deleteCharacter();
    void runTool(const QString& tool);
    void takeFocus();
    // The emoji panel's insert: at the caret, replacing a selection.
    void insertAtCaret(const QString& text);

    // Places for the pieces registered in composerExtensions(): a panel under
    // the tool row, a row in place of the text field, a strip above it. Null
    // takes the piece away (the composer owns what it holds).
    void setPanel(QWidget* panel);
    void setFieldCover(QWidget* cover);
    void setSuggestions(QWidget* strip);
    QWidget* panel() const { return panel_; }
    QWidget* fieldCover() const { return cover_; }
    QWidget* suggestions() const { return suggest_; }

signals:
    void layoutChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool commandKey(QKeyEvent* e);
    void pickCommand(const BotCommand& command);
    void onTextChanged();
    void refresh();
    void refreshParts();
    void restyle();
    void rebuildTools();
    void showMore(QWidget* anchor);
    void showScreenshotOptions(QWidget* anchor);
    void focusSoon();
    void openCustomize();

    ComposerArgs args_;
    QString lastText_;
    bool emojiOpen_ = false;
    composer_text::CommandState commandState_;
    int commandIndex_ = 0;
    bool built_ = false;
    QString toolSignature_;
    QString styledFor_;

    QLabel* reason_ = nullptr;
    QWidget* body_ = nullptr;
    BotCommandList* commandList_ = nullptr;
    QWidget* editBar_ = nullptr;
    QLabel* editText_ = nullptr;
    QWidget* replyBar_ = nullptr;
    QLabel* replySender_ = nullptr;
    QLabel* replyText_ = nullptr;
    ComposerField* field_ = nullptr;
    QWidget* toolRow_ = nullptr;
    ToolButton* commandsTool_ = nullptr;
    QHBoxLayout* strip_ = nullptr;
    QWidget* callBox_ = nullptr;
    QPushButton* send_ = nullptr;
    QWidget* panel_ = nullptr;
    QWidget* cover_ = nullptr;
    QWidget* suggest_ = nullptr;
    QWidget* fieldBox_ = nullptr;
};

}  // namespace fenk::ui

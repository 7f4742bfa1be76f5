#pragma once
// The screen of one conversation. It shows the cached messages at once,
// pages older history from the IM core, follows live events, marks the chat
// read while it is in front, jumps to messages and sends through Outbox.
// Other parts of the chat plug into its slots: the banners and the pin bar
// above the list, the row painter of the list, the composer area below it.
#include "api/records/message_records.h"
#include "im/kinds/bot_payload.h"
#include "engine/clock.h"
#include "imsdk/im_types.h"
#include "ui/chat/row_painter.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;
class QStackedLayout;

namespace fenk {
class Im;
class Outbox;
struct Sticker;
}  // namespace fenk

namespace fenk::keep_typing {
class KeepTyping;
}

namespace fenk::ui {
class Composer;
struct ComposerArgs;
struct SendChoice;
struct SendItem;
struct SendPreviewArgs;
struct VoiceNote;
}  // namespace fenk::ui

namespace fenk::ui::scheduled {
class ChatScheduling;
}

namespace fenk::ui::chat::translate {
class ChatTranslation;
class DraftTranslation;
}  // namespace fenk::ui::chat::translate

namespace fenk::ui::chat {

class ChatFeature;
class JumpDownButton;
class MessageList;
namespace frame {
class ChatFrame;
}
namespace menu {
class ChatMenu;
}

class ChatPage : public Page, private RowSource {
    Q_OBJECT
public:
    using ImMessage = imsdk::ImMessage;
    using ImConversation = imsdk::ImConversation;

    static constexpr int kPageSize = 40;
    static constexpr int kJumpPageSize = 100;
    static constexpr int kPagingReachPx = 600;  // from the oldest end
    static constexpr int kJumpButtonPx = 400;   // from the newest end
    static constexpr int kMarkReadMs = 300;
    static constexpr int kReportReadMs = 2000;
    static constexpr int kReadsPeriodMs = 8000;
    static constexpr int kReadsSoonMs = 600;
    static constexpr int kCacheMs = 1000;
    static constexpr int kHighlightMs = 1600;
    static constexpr int kReadCountSeqs = 60;
    static constexpr int kMuteEndSlackMs = 500;

    ChatPage(Im& im, Outbox& outbox, ImConversation conversation, QWidget* parent = nullptr);
    ~ChatPage() override;

    // --- the conversation ---
    const ImConversation& conv() const { return conv_; }
    QString cid() const;
    bool isGroup() const;
    std::optional<QString> groupID() const;
    std::optional<QString> peer() const;
    QString me() const;
    Im& im() const { return _im; }

    // --- the message list (loaded messages, oldest first) ---
    const std::vector<ImMessage>& messages() const { return _msgs; }
    bool firstLoad() const { return _firstLoad; }
    bool cacheOnly() const { return _cacheOnly; }
    bool noMore() const { return _noMore; }
    bool loading() const { return _loading; }
    bool showJumpDown() const { return _showJumpDown; }
    int newBelow() const { return _newBelow; }
    const QHash<QString, QString>& failReasons() const { return _failReasons; }
    const QHash<QString, qint64>& progress() const { return _progress; }
    const api::ReadCounts& readCounts() const { return _readCounts; }
    Delivery deliveryOf(const ImMessage& m) const;
    MessageList* list() const { return list_; }
    Composer* composer() const { return composer_; }
    // Completes with true when older history may still exist.
    QCoro::Task<bool> _loadMore(int count = kPageSize);

    // --- jumps ---
    // true: revealed; false: not found (a toast said so); none: superseded or closed.
    QCoro::Task<std::optional<bool>> _jumpTo(QString clientMsgID, qint64 seq = 0);
    void cancelJump();
    bool locating() const { return _locating; }
    const QString& highlightID() const { return _highlightID; }
    bool highlightOn() const { return _highlightOn; }
    bool _passed(qint64 seq) const;

    // --- features (feature/chat_feature.h): each adds to rows and clicks ---
    void addFeature(ChatFeature* feature) { features_.push_back(feature); }
    const std::vector<ChatFeature*>& features() const { return features_; }

    // --- slots for the parts built around the list ---
    QWidget* bannerSlot() const { return banners_; }
    QWidget* pinBarSlot() const { return pinBar_; }
    QWidget* composerSlot() const { return composerArea_; }
    void setRowPainter(std::unique_ptr<RowPainter> painter);
    // Text selected in a bubble of the list (the list reports every change).
    QString selectedText() const { return _selectedText; }
    void setSelectedText(QString text) { _selectedText = std::move(text); }

    // --- sending and editing (chat_send.cpp, edit/chat_edit.cpp) ---
    // Sends (or, while editing, saves) what the composer holds.
    QCoro::Task<> _sendText();
    QCoro::Task<> _send(ImMessage m);
    QCoro::Task<> _sendCommand(QString command);
    // Replying to a message (the message menu sets it); cleared after a send.
    void setReplyTo(std::optional<ImMessage> message);
    const std::optional<ImMessage>& replyTo() const { return _replyTo; }
    const std::optional<ImMessage>& editing() const { return _editing; }
    const QHash<QString, QString>& mentioned() const { return _mentioned; }
    // Enters edit mode for a message (the message menu's edit, and _editLast).
    void _startEdit(const ImMessage& m);
    void _editLast();
    QCoro::Task<> _saveEdit(ImMessage m, QString text);
    // A picture's, video's or file's caption, changed in the caption dialog.
    QCoro::Task<> _editCaption(ImMessage m);
    void _stopEditing();
    void _reEdit(const QString& text);
    void _applyEdit(const QString& clientMsgID);
    QCoro::Task<> _fetchEdits();
    // The text shown in place of the composer when the chat takes no input.
    std::optional<QString> _disabledReason() const;
    bool _canPost() const;
    bool _isChannel() const;
    int myRole() const { return _myRole; }
    // Opens the member sheet after "@" and inserts the picked name.
    QCoro::Task<> _pickMention();

    // --- translation and scheduled messages ---
    translate::ChatTranslation* translation() const { return translation_; }
    translate::DraftTranslation* draft() const { return draft_; }
    scheduled::ChatScheduling* scheduling() const { return scheduling_; }
    bool isBot() const { return _bot; }
    QWidget* draftBar() const { return draftBar_; }

    // --- what the chat's frame (header, banners, pins, search, burn) reads and changes ---
    frame::ChatFrame* frame() const { return frame_; }
    QWidget* messageArea() const { return area_; }
    bool isRevoked(const QString& clientMsgID) const { return _revoked.contains(clientMsgID); }
    const std::optional<imsdk::ImGroup>& group() const { return _group; }
    bool notMember() const { return _notMember; }
    Outbox& outbox() const { return outbox_; }
    // The conversation record read again (after its info page or a mute change).
    void setConv(ImConversation conversation);
    // Takes a message out of the open chat at once (it burned) and rewrites the cache.
    void forgetMessage(const QString& clientMsgID);
    // What the row of a loaded message shows besides the message (none when
    // the message has no row).
    std::optional<RowState> stateOf(const QString& clientMsgID) const;
    // Builds the rows again from the messages (a message's visibility changed).
    void rebuildRows() { _rebuild(); }
    // Reloads the group record and my membership.
    void reloadGroup();
    // Sends a tip message (screenshot notice) through the one outgoing path.
    QCoro::Task<> sendTip(ImMessage m) { return _send(std::move(m)); }

    // --- attachments, paste, drop, screenshots, voice and stickers (attach/) ---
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
    bool dragging() const { return _dragging; }
    void _setDragging(bool on);

signals:
    void paged();  // a page of history arrived
    void arrived(const fenk::imsdk::ImMessage& message);
    void receiptsArrived();
    void rebuilt();

private:
    // The message menu's actions change the list, the reply and edit state and the draft.
    friend class menu::ChatMenu;

    // RowSource
    int rowCount() const override { return int(_rows.size()); }
    QString rowKey(int index) const override;
    const ImMessage& rowMessage(int index) const override { return _msgs[size_t(_rows[size_t(index)])]; }
    RowState rowState(int index) const override;

    // build and lifecycle (chat_page.cpp)
    void buildLayout();
    void start();
    void dispose();
    void onLifecycle(int state);
    void _rebuild();
    void refreshChrome();
    void placeOverlays();
    bool _visible(const ImMessage& m) const;
    bool _visibleIn(const ImMessage& m, bool channel) const;
    static bool hiddenInChannel(const ImMessage& m);
    bool _onTop() const;
    void _say(const QString& text);
    bool _notReady();
    bool _mine(const ImMessage& m) const;
    QCoro::Task<> _loadGroup();
    // history and live updates (chat_history.cpp)
    QCoro::Task<> _loadCached();
    QCoro::Task<> _firstLoads();
    void _upsert(ImMessage m);
    ImMessage _ed(ImMessage m) const;
    ImMessage _revokeNotice(const ImMessage& m, const Json& revoke) const;
    int indexOf(const std::string& clientMsgID) const;
    void _cacheSoon();
    void _writeCache();
    void _onScroll();
    void _onNew(const ImMessage& m);
    void _onRevoked(const Json& revoke);
    void _onDeleted(const QString& conversationID, const QSet<qint64>& seqs);
    void _onReceipts(const Json& receipts);
    void _onConversations();
    void _sentLater(const ImMessage& m);
    void _failedLater(const ImMessage& m, const std::optional<QString>& reason);
    void _replacedLater(const QString& oldID, const ImMessage& copy);
    void _onProgress(const QString& clientMsgID, qint64 progress);
    QCoro::Task<> _fillSeqs();
    QCoro::Task<qint64> _seqOf(ImMessage m);
    // Rebuilds the composer with the screen's current state.
    void refreshComposer();
    ComposerArgs composerArgs();
    void _loadToolbar();
    QCoro::Task<> _loadBot();
    void insertAtCaret(const QString& text);
    // read state (chat_reads.cpp)
    void _markRead();
    void _reportRead();
    void _readsSoon();
    QCoro::Task<> _refreshReads();
    // jumps (chat_jump_flow.cpp)
    void _takeJump();
    // attachments (attach/chat_attach_drop.cpp)
    void installAttachments();
    void removeAttachments();
    // Voice notes and stickers (attach/chat_attach_voice.cpp).
    void attachComposerArgs(ComposerArgs& a);

    Im& _im;
    Outbox& outbox_;
    ImConversation conv_;

    // message list
    std::vector<ImMessage> _msgs;
    std::vector<int> _rows;  // indices of _msgs that have a row
    QHash<QString, qint64> _progress;
    QHash<QString, QString> _failReasons;
    QSet<QString> _revoked;
    QSet<std::string> _cachedIDs;  // what the cache showed, until the first page
    bool _loading = false;
    bool _noMore = false;
    bool _firstLoad = true;
    bool _cacheOnly = false;
    bool _loadFailed = false;
    bool _hadLatest = false;
    TimerHandle _cacheTimer;
    bool _showJumpDown = false;
    int _newBelow = 0;
    // read state
    TimerHandle _markReadTimer;
    TimerHandle _reportReadTimer;
    api::ReadCounts _readCounts;
    TimerHandle _readsTimer;
    TimerHandle _readsSoonTimer;
    // group
    std::optional<imsdk::ImGroup> _group;
    int _myRole = 0;
    bool _notMember = false;
    // jumps
    int _jumpGen = 0;
    bool _locating = false;
    QString _highlightID;
    bool _highlightOn = false;
    TimerHandle _highlightTimer;
    // composer
    QString _selectedText;
    QString draftAtOpen_;
    std::optional<ImMessage> _replyTo;
    std::optional<ImMessage> _editing;
    QHash<QString, QString> _mentioned;  // user id -> the name inserted after "@"
    qint64 _muteUntil = 0;               // my mute in this group ends (ms)
    TimerHandle _muteTimer;
    int _focusTick = 0;
    bool _creatingText = false;
    bool _fetchingEdits = false;
    QList<BotCommand> _botCommands;  // of the bot peer of a one-to-one chat
    bool _bot = false;
    bool _dragging = false;
    quint64 screenshotTarget_ = 0;
    QWidget* dropOverlay_ = nullptr;

    std::vector<ChatFeature*> features_;
    frame::ChatFrame* frame_ = nullptr;
    translate::ChatTranslation* translation_ = nullptr;
    translate::DraftTranslation* draft_ = nullptr;
    scheduled::ChatScheduling* scheduling_ = nullptr;
    QWidget* draftBar_ = nullptr;
    void refreshDraftBar();
    int lifecycleObserver_ = -1;
    bool disposed_ = false;

    // widgets
    QWidget* banners_ = nullptr;
    QWidget* pinBar_ = nullptr;
    QWidget* area_ = nullptr;
    QStackedLayout* areaStack_ = nullptr;
    QLabel* spinner_ = nullptr;
    QLabel* empty_ = nullptr;
    MessageList* list_ = nullptr;
    JumpDownButton* jumpDown_ = nullptr;
    QWidget* locatingPill_ = nullptr;
    QWidget* composerArea_ = nullptr;
    Composer* composer_ = nullptr;
    keep_typing::KeepTyping* keepTyping_ = nullptr;
};

}  // namespace fenk::ui::chat

#pragma once
// The screen of one conversation. It shows the cached messages at once,
// pages older history from the IM core, follows live events, marks the chat
// read while it is in front, jumps to messages and sends through Outbox.
// It owns the list, the composer and the frame (header, pins, burn, search,
// menu); every other part is a feature (feature/chat_feature.h) made by
// chat_features.cpp, and all of them use only what is public here: the
// conversation (conv, who), its group and its messages, the signals, the
// slots (the banners and the pin bar above the list, the message area, the
// composer area below it) and the few changes the page makes for them. The
// page's own code is split by topic: chat_history (messages), chat_rows,
// chat_group, chat_send, chat_reads, chat_jump_flow, chat_toolbar.
#include "api/records/message_records.h"
#include "api/records/channel_records.h"
#include "engine/clock.h"
#include "imsdk/im_types.h"
#include "ui/chat/row_painter.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QPromise>
#include <QSet>

#include <deque>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;

namespace fenk {
class Im;
class Outbox;
}  // namespace fenk

namespace fenk::imsdk {
struct ImHistoryPage;
}

namespace fenk::keep_typing {
class KeepTyping;
}

namespace fenk::ui {
class Composer;
struct ComposerArgs;
}  // namespace fenk::ui

namespace fenk::ui::chat {

class ChatFeature;
class JumpDownButton;
class MessageList;
namespace frame {
class ChatFrame;
}

class ChatPage : public Page, private RowSource {
    Q_OBJECT
public:
    using ImMessage = imsdk::ImMessage;
    using ImConversation = imsdk::ImConversation;

    static constexpr int kPageSize = 40;
    static constexpr int kJumpPageSize = 100;
    static constexpr int kPagingReachPx = 600;  // from either end
    // Loaded messages the chat keeps around what is shown: a page past this
    // lets messages at the far end go (paged in again when scrolled back to),
    // so a long history read back holds memory for this many only.
    static constexpr int kWindow = 3000;
    // Rows this near the viewport are never let go, whatever the window.
    static constexpr int kWindowKeepRows = 400;
    // Live messages remembered while the window is away from the newest:
    // the page that reaches the newest again may have been read before them.
    static constexpr int kArrivedAwayCap = 200;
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
    // Who the chat is between, read from the conversation and the session
    // at each call.
    struct Who {
        QString cid;
        std::optional<QString> groupID;  // a group chat's group
        std::optional<QString> peer;     // a one-to-one chat's other user
        QString me;                      // this account (empty while signed out)
        bool isGroup() const { return groupID.has_value(); }
    };
    Who who() const;
    Im& im() const { return _im; }
    Outbox& outbox() const { return outbox_; }

    // What the list shows besides the messages, read by the features and the rows.
    struct ListState {
        // How many messages the last page put at the front of messages() (all
        // of them when it replaced the cache): what paged() brought.
        int pagedCount = 0;
        // How many the last page put at the back instead (a newer page; then
        // pagedCount is 0).
        int pagedNewer = 0;
        bool firstLoad = true;
        bool cacheOnly = false;  // the cache shows until the first page
        bool noMore = false;
        // Newer messages than the loaded ones exist: the window let them go
        // (or never reached them). Live messages wait in the core meanwhile.
        bool newerLeft = false;
        bool loading = false;
        bool showJumpDown = false;
        int newBelow = 0;
        // A jump is looking for its message; the found one is highlighted a while.
        bool locating = false;
        QString highlightID;
        bool highlightOn = false;
        QHash<QString, qint64> progress;
        QHash<QString, QString> failReasons;
        QSet<QString> revoked;
        api::ReadCounts readCounts;
    };

    // --- the message list (loaded messages, oldest first) ---
    const std::vector<ImMessage>& messages() const { return _msgs; }
    const ListState& listState() const { return st_; }
    MessageList* list() const { return list_; }
    Composer* composer() const { return composer_; }

    // What the chat knows of its group (nothing in a one-to-one chat), read
    // when the chat opens and again on every change of the group.
    struct GroupState {
        std::optional<imsdk::ImGroup> record;
        // A channel's record (its settings, and convertedSeq: the seq up to
        // which its messages predate the channel), read when a channel opens.
        std::optional<channels::ChannelInfo> channelInfo;
        bool channel = false;  // the group is a channel
        int myRole = 0;
        bool notMember = false;
        qint64 muteUntil = 0;  // my mute in this group ends (ms)
    };
    const GroupState& groupState() const { return gs_; }
    // Reads the group record and my membership again.
    void reloadGroup();
    // The text shown in place of the composer when the chat takes no input.
    std::optional<QString> disabledReason() const;

    // --- jumps ---
    // true: revealed; false: not found (a toast said so); none: superseded or closed.
    QCoro::Task<std::optional<bool>> jumpTo(QString clientMsgID, qint64 seq = 0);

    // --- features (feature/chat_feature.h, made in chat_features.cpp) ---
    void addFeature(ChatFeature* feature) { features_.push_back(feature); }
    const std::vector<ChatFeature*>& features() const { return features_; }
    // The chat's feature of type T (null when this chat has none).
    template <typename T>
    T* feature() const {
        for (ChatFeature* f : features_)
            if (auto* t = dynamic_cast<T*>(f)) return t;
        return nullptr;
    }

    // --- slots for the parts built around the list ---
    QWidget* bannerSlot() const { return banners_; }
    QWidget* pinBarSlot() const { return pinBar_; }
    QWidget* messageArea() const { return area_; }
    QWidget* composerSlot() const { return composerArea_; }
    // The chat's header, pins, burn, search and menu.
    frame::ChatFrame* frame() const { return frame_; }

    // --- sending (chat_send.cpp) ---
    // The one way a message goes out: it shows as sending at once and takes
    // its outcome from Outbox.
    QCoro::Task<> send(ImMessage m);
    // Gives the composer the keyboard (and keeps it there on its next rebuild).
    void focusComposer();
    // Rebuilds the composer with the screen's current state.
    void refreshComposer();

    // --- telling the user, readiness ---
    // A toast over the chat while it is open.
    void say(const QString& text);
    // True (and says why) when the IM session cannot take an action now.
    bool notReady();
    // The chat is the page in front of its navigator.
    bool onTop() const;

    // --- the changes the page makes for the features ---
    // The conversation record read again (after its info page or a mute change).
    void setConv(ImConversation conversation);
    // Builds the rows again from the messages (a message's visibility changed).
    void rebuildRows();
    // Reads the edits of these messages (kept by Im) into their loaded copies and rows.
    void applyEdits(const QSet<QString>& clientMsgIDs);
    // Takes messages out of the chat (deleted, or burned), rebuilds the rows and the cache.
    void removeMessages(const QSet<std::string>& clientMsgIDs);
    // Empties the chat (its history was cleared): nothing more to page.
    void clearMessages();
    // Shows a revoke as if it had come from the IM core (my own revoke).
    void showRevoke(const Json& revoke);

signals:
    void paged();  // a page of history arrived
    void arrived(const fenk::imsdk::ImMessage& message);
    void receiptsArrived();
    void rebuilt();

private:
    // What the suites and benchmarks drive directly (tests/support/chat_page_peer.h).
    friend struct ChatPagePeer;

    // RowSource
    int rowCount() const override { return int(_rows.size()); }
    QString rowKey(int index) const override;
    const ImMessage& rowMessage(int index) const override { return _msgs[size_t(_rows[size_t(index)] + _rowShift)]; }
    RowState rowState(int index) const override;

    void cancelJump();
    // Completes with true when older history may still exist.
    QCoro::Task<bool> loadOlder(int count = kPageSize);
    // Completes with true when newer history than the loaded may still exist.
    QCoro::Task<bool> loadNewer(int count = kPageSize);
    enum class Side { older, newer };
    // One page of history on the given side of what is loaded: one at a
    // time (another ask waits for the page on its way).
    QCoro::Task<bool> loadPage(Side side, int count);
    // The loaded messages start again from the newest page (the window was
    // away from it: jump to the newest, a message sent, a jump to a message
    // not loaded).
    QCoro::Task<> backToNewest();
    // Sends (or, while editing, saves) what the composer holds.
    QCoro::Task<> sendText();
    // build and lifecycle (chat_page.cpp)
    void readIds();
    void buildLayout();
    void start();
    void dispose();
    void onLifecycle(int state);
    // The first count messages are a page put before the others: only their rows are made.
    void _prependRows(int count);
    // The messages from index from on are a page put after the others.
    void _appendRows(size_t from);
    void refreshChrome();
    QWidget* emptyView();
    void placeOverlays();
    bool _visibleIn(const ImMessage& m, bool channel) const;
    bool _mine(const ImMessage& m) const;
    Delivery deliveryOf(const ImMessage& m) const;
    // the group (chat_group.cpp)
    QCoro::Task<> _loadGroup();
    // history and live updates (chat_history.cpp)
    QCoro::Task<> _loadCached();
    QCoro::Task<> _firstLoads();
    void _upsert(ImMessage m);
    // Puts a page's messages in: before the loaded ones (or in place of the
    // cache) or after them.
    void _putOlder(imsdk::ImHistoryPage& page, bool wasCache);
    void _putNewer(imsdk::ImHistoryPage& page);
    // The page's messages not yet loaded nor shown (known: loaded ids that
    // may repeat one of them), taken out of the page, in time order.
    std::vector<ImMessage> _unseenOf(imsdk::ImHistoryPage& page, const QSet<std::string>& known);
    // After a page on side grew: the far end goes past the window, away from the viewport.
    void _trimWindow(Side grew);
    ImMessage _ed(ImMessage m) const;
    int indexOf(const std::string& clientMsgID) const;
    void cacheSoon();
    void _writeCache();
    void _onScroll();
    void _onNew(const ImMessage& m);
    void _onDeleted(const QString& conversationID, const QSet<qint64>& seqs);
    void _onReceipts(const Json& receipts);
    void _onConversations();
    void _sentLater(const ImMessage& m);
    void _failedLater(const ImMessage& m, const std::optional<QString>& reason);
    void _replacedLater(const QString& oldID, const ImMessage& copy);
    void _onProgress(const QString& clientMsgID, qint64 progress);
    QCoro::Task<> _fillSeqs();
    // sending (chat_send.cpp)
    ComposerArgs composerArgs();
    void _loadToolbar();
    // read state (chat_reads.cpp)
    void _markRead();
    void _reportRead();
    void _readsSoon();
    QCoro::Task<> _refreshReads();
    // jumps (chat_jump_flow.cpp)
    void _takeJump();

    Im& _im;
    Outbox& outbox_;
    ImConversation conv_;
    Who ids_;  // conv_'s ids (me is read at each who())

    // message list
    std::vector<ImMessage> _msgs;
    // The messages that have a row: row i shows _msgs[_rows[i] + _rowShift]
    // (an older page shifts the index base instead of every row).
    std::deque<int> _rows;
    int _rowShift = 0;
    ListState st_;
    QSet<std::string> _cachedIDs;  // what the cache showed, until the first page
    // Finished when the page on its way has settled (or the chat closed):
    // another ask for a page waits on it.
    std::unique_ptr<QPromise<void>> _pageInFlight;
    // The window's size (kWindow, kWindowKeepRows; the suites try small ones).
    int _window = kWindow;
    int _windowKeepRows = kWindowKeepRows;
    // Counts each new start of the window: a page asked before it is not put in.
    int _windowGen = 0;
    // Live messages that came while the window was away from the newest (the newest last).
    std::deque<ImMessage> _arrivedAway;
    bool _loadFailed = false;
    bool _hadLatest = false;
    TimerHandle _cacheTimer;
    // read state
    TimerHandle _markReadTimer;
    TimerHandle _reportReadTimer;
    TimerHandle _readsTimer;
    TimerHandle _readsSoonTimer;
    // group
    GroupState gs_;
    TimerHandle _muteTimer;
    // jumps
    int _jumpGen = 0;
    TimerHandle _highlightTimer;
    // composer
    QString draftAtOpen_;
    int _focusTick = 0;
    bool _creatingText = false;

    std::vector<ChatFeature*> features_;
    frame::ChatFrame* frame_ = nullptr;
    bool built_ = false;  // the features are in: the composer asks them for its tools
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

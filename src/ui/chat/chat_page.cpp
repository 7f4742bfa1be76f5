/*
 * Builds the chat screen, ties it to the session, the outbox and the app's lifecycle, and takes it
 * down again. Construction goes in a fixed order: ids, then widgets with the frame and features,
 * then the live signals and first loads, which need all of those in place. Afterwards events
 * change the loaded messages and the list state, and refreshChrome derives the visible view and
 * overlays from them. Teardown runs from the destructor while the child widgets still exist,
 * because it reads the composer's text and tells the features that the chat is closing.
 */
#include "ui/chat/chat_page.h"

#include "engine/app_lifecycle.h"
#include "im/pipeline/notifier.h"
#include "im/pipeline/outbox.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_drafts.h"
#include "ui/chat/chat_features.h"
#include "ui/chat/chat_jump.h"
#include "ui/chat/feature/chat_feature.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/jump_down_button.h"
#include "ui/chat/keep_typing.h"
#include "ui/chat/message_list.h"
#include "ui/chat/text_row.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace fenk::ui::chat {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Positions the overlays of the message area whenever it is resized.
class AreaResizeWatch : public QObject {
public:
    AreaResizeWatch(QObject* parent, std::function<void()> onResize)
        : QObject(parent), onResize_(std::move(onResize)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget has its new size by the time this event is delivered, so the callback can
        // measure it. The event then goes on as usual.
        if (event->type() == QEvent::Resize) onResize_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onResize_;
};

// m as the list shows a send of this account in progress.
imsdk::ImMessage sendingCopy(imsdk::ImMessage m, const QString& me) {
    m.setStatus(imsdk::kMsgSending);
    if (m.sendID().empty()) m.set("sendID", me.toStdString());
    // Fills only what is missing, createTime first because sendTime falls back on it. With both at
    // 0 and the clock at 5000, both become 5000; with createTime 4000 and no sendTime, sendTime
    // becomes 4000.
    if (m.createTime() <= 0) m.set("createTime", Clock::I().nowMs());
    if (m.sendTime() <= 0) m.set("sendTime", m.createTime());
    return m;
}

}  // namespace

ChatPage::ChatPage(Im& im, Outbox& outbox, ImConversation conversation, QWidget* parent)
    : Page(qs(conversation.showName()), "chat", parent), _im(im), outbox_(outbox),
      conv_(std::move(conversation)) {
    readIds();
    setObjectName("chatPage");
    buildLayout();
    start();
}

ChatPage::~ChatPage() {
    // Must run in this body: the base destructor deletes the children, and dispose still uses the
    // composer, the frame and the features.
    dispose();
    // The features are children, gone after this body: rows ask none of them now.
    features_.clear();
}

ChatPage::Who ChatPage::who() const {
    Who w = ids_;
    w.me = _im.userID().value_or(QString());
    return w;
}

void ChatPage::readIds() {
    // Exactly one of groupID and peer is set, and isGroup() relies on that.
    const bool group = conv_.conversationType() == imsdk::kSessionGroup;
    ids_.cid = qs(conv_.conversationID());
    ids_.groupID = group ? std::optional(qs(conv_.groupID())) : std::nullopt;
    ids_.peer = group ? std::nullopt : std::optional(qs(conv_.userID()));
}

void ChatPage::buildLayout() {
    auto* column = bodyLayout();
    column->setSpacing(0);

    // Banners (stranger, live location, group call) stack here.
    banners_ = new QWidget;
    banners_->setObjectName("chatBanners");
    auto* bannerColumn = new QVBoxLayout(banners_);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerColumn->setSpacing(0);
    banners_->hide();
    column->addWidget(banners_);

    pinBar_ = new QWidget;
    pinBar_->setObjectName("chatPinBar");
    new QVBoxLayout(pinBar_);
    pinBar_->layout()->setContentsMargins(0, 0, 0, 0);
    pinBar_->hide();
    column->addWidget(pinBar_);

    area_ = new QWidget;
    area_->setObjectName("messageArea");
    areaStack_ = new QStackedLayout(area_);
    spinner_ = new QLabel(QStringLiteral("• • •"));
    spinner_->setObjectName("chatSpinner");
    spinner_->setAlignment(Qt::AlignCenter);
    empty_ = new QLabel(i18n::t("app.chat.chatPage.noMessages"));
    empty_->setObjectName("chatEmpty");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(uiFont(14));
    list_ = new MessageList(*this);
    list_->setPainter(std::make_unique<TextRowPainter>());
    // The first widget added becomes the current one, so the spinner shows until refreshChrome
    // picks another view.
    areaStack_->addWidget(spinner_);
    areaStack_->addWidget(empty_);
    areaStack_->addWidget(list_);
    column->addWidget(area_, 1);

    jumpDown_ = new JumpDownButton(area_);
    jumpDown_->hide();
    connect(jumpDown_, &QAbstractButton::clicked, this, [this] {
        // While newer messages are not loaded, the bottom of the list is not the newest message,
        // so the newest page has to be loaded instead of scrolling.
        if (st_.newerLeft)
            launch(this, backToNewest());
        else
            list_->animateToOffset(0);
    });

    locatingPill_ = new QWidget(area_);
    locatingPill_->setObjectName("locatingPill");
    auto* pillRow = new QHBoxLayout(locatingPill_);
    pillRow->setContentsMargins(14, 4, 8, 4);
    auto* pillText = new QLabel(i18n::t("chatSearch.locating"));
    auto* pillCancel = new QPushButton(i18n::t("common.cancel"));
    pillCancel->setObjectName("locatingCancel");
    pillCancel->setFlat(true);
    pillRow->addWidget(pillText);
    pillRow->addWidget(pillCancel);
    locatingPill_->setAutoFillBackground(true);
    locatingPill_->hide();
    connect(pillCancel, &QPushButton::clicked, this, &ChatPage::cancelJump);
    area_->installEventFilter(new AreaResizeWatch(this, [this] { placeOverlays(); }));

    composerArea_ = new QWidget;
    composerArea_->setObjectName("chatComposerArea");
    auto* composerColumn = new QVBoxLayout(composerArea_);
    composerColumn->setContentsMargins(0, 0, 0, 0);
    composer_ = new Composer;
    composerColumn->addWidget(composer_);
    column->addWidget(composerArea_);

    keepTyping_ = new keep_typing::KeepTyping(
        list_, [this] { composer_->takeFocus(); }, [this] { return !list_->selectedText().isEmpty(); });
    connect(list_, &MessageList::scrolled, this, &ChatPage::_onScroll);
    // The frame and the features receive this page and can reach its slots, list and composer, so
    // they are made after all of those.
    frame_ = new frame::ChatFrame(*this);
    installChatFeatures(*this);
    built_ = true;
}

void ChatPage::placeOverlays() {
    const QRect r = area_->rect();
    // QRect::right() and bottom() are one less than the size. In an 800 by 600 area a 40 by 40
    // button lands at x = 799 - 40 - 14 = 745 and y = 599 - 40 - 12 = 547.
    jumpDown_->move(r.right() - jumpDown_->width() - 14, r.bottom() - jumpDown_->height() - 12);
    locatingPill_->adjustSize();
    locatingPill_->move((r.width() - locatingPill_->width()) / 2, 10);
    // A view added to the stack later lies above its older siblings, so the overlays are lifted
    // again at each placing.
    jumpDown_->raise();
    locatingPill_->raise();
}

void ChatPage::start() {
    lifecycleObserver_ =
        AppLifecycle::I().addObserver([this](AppLifecycleState s) { onLifecycle(int(s)); });
    chat_jump::pendingChatJump().watch(this, [this](const auto&) { _takeJump(); });
    _im.openConversationID = ids_.cid;
    Notifier::I().clear(ids_.cid);

    // A draft typed while reconnecting and not stored yet wins over the core's.
    draftAtOpen_ = qs(conv_.draftText());
    // draftAtOpen_ keeps the core's text even when a waiting draft is shown instead, and dispose
    // compares with it.
    composer_->setText(chat_drafts::waiting(ids_.cid).value_or(draftAtOpen_));

    _hadLatest = !conv_.latestMsgText().empty();
    _im.conversations.watch(this, [this](const auto&) { _onConversations(); });

    connect(&_im, &Im::newMessages, this, &ChatPage::_onNew);
    connect(&_im, &Im::revoked, this, &ChatPage::showRevoke);
    connect(&_im, &Im::deletedMessages, this, &ChatPage::_onDeleted);
    connect(&_im, &Im::readReceipts, this, &ChatPage::_onReceipts);
    connect(&_im, &Im::sendProgress, this, &ChatPage::_onProgress);
    connect(&outbox_, &Outbox::sent, this, &ChatPage::_sentLater);
    connect(&outbox_, &Outbox::failed, this, &ChatPage::_failedLater);
    connect(&outbox_, &Outbox::replaced, this, &ChatPage::_replacedLater);
    // A message sent into this conversation from another screen (a share, a
    // forward) shows as sending until its outcome comes; this page's own
    // sends are in the list already.
    connect(&outbox_, &Outbox::submitted, this,
            [this](const ImMessage& m, const std::optional<QString>& userID, const std::optional<QString>& group) {
                // Away from the newest, the sent message comes with the pages back to it.
                if (disposed_ || indexOf(m.clientMsgID()) >= 0 || st_.newerLeft) return;
                // The kind of chat must match as well as the id: a send that names a group is
                // never taken for a one-to-one chat, even if its userID equals the peer.
                const bool here = ids_.isGroup() ? group && group == ids_.groupID
                                                 : !group && userID && userID == ids_.peer;
                if (!here) return;
                _upsert(sendingCopy(m, who().me));
                list_->invalidate(qs(m.clientMsgID()));
                rebuildRows();
            });
    connect(&outbox_, &Outbox::sentNow, this, &ChatPage::_sentLater);
    connect(&outbox_, &Outbox::failedNow, this, &ChatPage::_failedLater);
    if (ids_.isGroup()) {
        connect(&_im, &Im::groupChanged, this, [this](const QString& id) {
            if (id == ids_.groupID) launch(this, _loadGroup());
        });
    }

    refreshComposer();
    _loadToolbar();
    launch(this, _firstLoads());

    if (ids_.isGroup()) {
        launch(this, _loadGroup());
        // Only a group chat polls its read counts, every 8 seconds.
        _readsTimer = Clock::I().periodic(kReadsPeriodMs, this, [this] { launch(this, _refreshReads()); });
    }
    _markRead();
    frame_->start();
    // Loops over a copy: a feature that calls addFeature from opened() could otherwise reallocate
    // the vector under the loop.
    for (ChatFeature* f : std::vector<ChatFeature*>(features_)) f->opened();
    rebuildRows();
}

void ChatPage::onLifecycle(int state) {
    const auto s = AppLifecycleState(state);
    if (s == AppLifecycleState::Resumed) {
        // Takes back the place given up when the app went away, then clears the notices and marks
        // read what came in the meantime.
        _im.openConversationID = ids_.cid;
        Notifier::I().clear(ids_.cid);
        _markRead();
        launch(this, _refreshReads());
    } else if (s == AppLifecycleState::Paused || s == AppLifecycleState::Hidden) {
        // Hidden to the tray counts as away: notices of this chat show again.
        if (_im.openConversationID == ids_.cid) _im.openConversationID.reset();
    }
}

void ChatPage::dispose() {
    if (disposed_) return;
    // Set before anything is torn down, so the handler for submitted messages ignores whatever
    // arrives from here on.
    disposed_ = true;
    frame_->dispose();
    for (ChatFeature* f : std::vector<ChatFeature*>(features_)) f->closing();
    // The observer's callback holds a bare pointer to this page, so it must not outlive it.
    AppLifecycle::I().removeObserver(lifecycleObserver_);
    _highlightTimer.cancel();
    // Another chat may have opened since and put its own id here; only this chat's id is cleared.
    if (_im.openConversationID == ids_.cid) _im.openConversationID.reset();
    _markReadTimer.cancel();
    _readsTimer.cancel();
    _readsSoonTimer.cancel();
    _muteTimer.cancel();
    // _reportReadTimer lives on Im: a pending read report still goes out.
    if (_cacheTimer.isActive() && !st_.cacheOnly) _writeCache();
    // Cancelled only after the check above, since an active timer is the sign that a cache write
    // is still owed.
    _cacheTimer.cancel();
    const QString text = composer_->text().trimmed();
    // A draft that equals the one at opening is not saved again: "hi" left as "hi " is the same
    // after trimming. One still waiting is saved even if unchanged, and emptied text is saved too,
    // so that the old draft does not come back.
    const bool waiting = chat_drafts::waiting(ids_.cid).has_value();
    if (waiting || text != draftAtOpen_.trimmed()) chat_drafts::save(_im, ids_.cid, text);
}

void ChatPage::refreshChrome() {
    // The spinner wins during the first load even if there are no messages yet, so an unloaded
    // chat is not shown as an empty one.
    QWidget* shown = st_.firstLoad ? static_cast<QWidget*>(spinner_) : _msgs.empty() ? emptyView() : list_;
    areaStack_->setCurrentWidget(shown);
    jumpDown_->setVisible(st_.showJumpDown && shown == list_);
    jumpDown_->setCount(st_.newBelow);
    locatingPill_->setVisible(st_.locating);
    placeOverlays();
    // Emitted last, so listeners find the view chosen and the overlays in place.
    emit rebuilt();
}

QWidget* ChatPage::emptyView() {
    // A feature's own view (a bot's intro) stands in for the empty-chat label.
    for (ChatFeature* f : features_) {
        // The first feature with a view wins. It joins the stack once, however often the chrome is
        // refreshed.
        QWidget* own = f->emptyView();
        if (!own) continue;
        if (areaStack_->indexOf(own) < 0) areaStack_->addWidget(own);
        return own;
    }
    return empty_;
}

bool ChatPage::onTop() const {
    // A hidden page is never on top, and a visible one outside any navigator always is.
    if (!isVisible()) return false;
    auto* nav = navigator();
    if (!nav) return true;
    // A page pushed over the chat (in its navigator or the outer one) covers it.
    for (Navigator* n = nav; n; n = n->parentWidget() ? Navigator::of(n->parentWidget()) : nullptr) {
        // A top page that contains this one does not cover it: with navigators nested, the outer
        // one's top is an ancestor of the chat. A different page at any level means the chat is
        // covered.
        QWidget* top = n->top();
        if (top && top != this && !top->isAncestorOf(this)) return false;
    }
    return true;
}

void ChatPage::say(const QString& text) {
    if (isOpen(this)) common::toast(this, text);
}

// Made for an early return: true means the action must stop, and the user has already been told
// why.
bool ChatPage::notReady() {
    if (_im.ready()) return false;
    say(i18n::t("app.chat.chatPage.connecting"));
    return true;
}

bool ChatPage::_mine(const ImMessage& m) const {
    // True for any loaded message, whoever sent it.
    return indexOf(m.clientMsgID()) >= 0;
}

void ChatPage::setConv(ImConversation conversation) {
    conv_ = std::move(conversation);
    // ids_ is derived from conv_, so it is read again before the rows are rebuilt.
    readIds();
    rebuildRows();
}

}  // namespace fenk::ui::chat

#include "moc_chat_page.cpp"

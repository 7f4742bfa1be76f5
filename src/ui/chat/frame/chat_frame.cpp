/*
 * Builds what surrounds the message list of a chat page (header, search bar, banners, pin bar),
 * connects the pins, burn, search and menu objects with each other, and routes keys and context
 * menus. Their changes come together in refresh(), which works out what is visible from the
 * current state. The constructor wires everything, start() lists the page among the open screens
 * and begins the loading, and dispose() takes the page off that list and removes the event
 * filters. Actions that wait run as coroutines launched on the page.
 */
#include "ui/chat/frame/chat_frame.h"

#include "ui/chat/channel/channel_posts.h"
#include "im/pipeline/tr_settings.h"
#include "ui/chat/translate/chat_translation.h"

#include "im/kinds/burn_rules.h"
#include "im/kinds/msg_rules.h"
#include "im/session/im.h"
#include "api/app_config.h"
#include "ui/chat/bot/bot_code_gestures.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/frame/chat_header.h"
#include "ui/chat/pins/chat_pins.h"
#include "ui/chat/search/chat_search.h"
#include "ui/chat/pins/pin_bar.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/menu/menu_prefs.h"
#include "ui/chat/selection/pick_bar.h"
#include "services/i18n.h"
#include "ui/chat/message_list.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/widgets/common.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QVBoxLayout>

namespace fenk::ui::chat::frame {

// refresh() reads header_, pins_, search_ and menu_, so it may run only once all four exist. That
// is why it is connected here but not called directly.
ChatFrame::ChatFrame(ChatPage& page) : QObject(&page), page_(page) {
    const auto peer = page_.who().peer;
    if (peer && !peer->isEmpty())
        if (auto bot = page_.im().bots().cached(*peer)) peerIsBot_ = true;
    pins_ = new ChatPins(page_);
    burn_ = new ChatBurn(page_);
    search_ = new ChatSearch(page_);

    page_.setAppBarVisible(false);
    auto* column = page_.bodyLayout();
    header_ = new ChatHeader(page_);
    column->insertWidget(0, header_);
    column->insertWidget(1, search_->bar());
    connect(header_, &ChatHeader::infoRequested, this, [this] { launch(&page_, _openInfo()); });
    connect(header_, &ChatHeader::moreRequested, this,
            [this](QPoint at) { launch(&page_, _moreMenu(at)); });

    if (_liveOffered()) {
        stranger_ = new StrangerBanner(page_.im(), *peer, [this](const PeerRelation& r) {
            // The first report always counts as a change, since no relation is held yet. Later
            // ones are stored, but rebuild the header and composer only when the link differs.
            const bool linkChanged = !_peerRelation || _peerRelation->link != r.link;
            _peerRelation = r;
            if (!linkChanged) return;
            refresh();
            // The composer's call tool is offered to friends only.
            page_.refreshComposer();
        });
        page_.bannerSlot()->layout()->addWidget(stranger_);
    }

    if (page_.who().isGroup()) {
        const GroupCallEntries& gcall = groupCallHook();
        if (gcall.button) {
            gcallButton_ = gcall.button(page_);
            // Stays hidden until refresh() finds the call offered, which needs the group's record.
            gcallButton_->hide();
            header_->addAction(gcallButton_);
        }
        if (gcall.banner) {
            gcallBanner_ = gcall.banner(page_);
            page_.bannerSlot()->layout()->addWidget(gcallBanner_);
        }
    }

    pinBar_ = new PinBar;
    page_.pinBarSlot()->layout()->addWidget(pinBar_);
    connect(pinBar_, &PinBar::tapped, pins_, &ChatPins::_tapPinBar);
    connect(pinBar_, &PinBar::listRequested, this, [this] { launch(&page_, pins_->_openPinList()); });
    connect(pinBar_, &PinBar::closeRequested, this, [this] { launch(&page_, pins_->_closePinBar()); });
    connect(pins_, &ChatPins::changed, this, &ChatFrame::refresh);

    page_.composerSlot()->layout()->addWidget(search_->nav());
    connect(search_, &ChatSearch::modeChanged, this, &ChatFrame::refresh);

    menu_ = new menu::ChatMenu(page_);
    // Opening search ends selection mode.
    connect(search_, &ChatSearch::modeChanged, this, [this] {
        // The test keeps a mode change that leaves search from touching the selection.
        if (search_->searching()) menu_->_stopSelect();
    });
    connect(page_.list(), &MessageList::pickToggled, menu_, &menu::ChatMenu::_togglePick);
    connect(page_.list(), &MessageList::rowClicked, this, [this](const QString& key, const RowHit& hit) {
        if (hit.action == "failed") launch(&page_, _messageMenu(key, std::nullopt));
    });
    // Only modal routes named "menu" are dismissed, so another dialog open over the page stays.
    burn_->closeMenu = [this] {
        if (auto* overlay = Overlay::of(&page_))
            for (QWidget* entry : overlay->entries(Overlay::Layer::Modal))
                if (auto* route = qobject_cast<ModalRoute*>(entry); route && route->objectName() == "menu")
                    route->dismiss();
    };
    // The table is shared by all chat screens and outlives each of them, so the action takes its
    // page as an argument and captures nothing. Every new frame simply replaces the same entry.
    moreActions().insert(QStringLiteral("clear"), [](ChatPage& page) { return page.frame()->menu()->_clearHistory(); });

    connect(&page_, &ChatPage::rebuilt, this, &ChatFrame::refresh);
    connect(&page_, &ChatPage::paged, this, [this] { launch(&page_, pins_->_resolvePins()); });
    connect(&page_, &ChatPage::arrived, this, [this](const imsdk::ImMessage& m) {
        if (pins::isPinTip(m.json())) launch(&page_, pins_->_refreshPins());
    });
    if (page_.who().isGroup())
        connect(&page_.im(), &Im::groupChanged, this, [this](const QString& id) {
            // The signal reports any group, so others are filtered out by id.
            if (id == page_.who().groupID) launch(&page_, pins_->_refreshPins(true));
        });
    page_.list()->viewport()->installEventFilter(this);
    // The application filter sees events of every widget, which is why eventFilter() tests the
    // receiver and the focus before it acts.
    qApp->installEventFilter(this);
}

ChatFrame::~ChatFrame() {
    dispose();
}

QList<QPointer<ChatPage>>& ChatFrame::openScreens() {
    static QList<QPointer<ChatPage>> screens;
    return screens;
}

std::function<QWidget*(ChatPage&)>& ChatFrame::infoPageHook() {
    static std::function<QWidget*(ChatPage&)> hook;
    return hook;
}

void ChatFrame::start() {
    // Screens are appended as they start, so the last live entry is the newest; isNewestScreen()
    // depends on this order.
    openScreens().append(&page_);
    menu::menu_prefs::ensureMessageMenu(page_.im());
    pins_->start();
    burn_->_burnChanged();
    const auto peer = page_.who().peer;
    // Skipped for a peer already known as a bot: then neither the profile nor the peer's burn time
    // is asked for here.
    if (peer && !peer->isEmpty() && !peerIsBot_) {
        launch(&page_, [](ChatFrame* self, ChatPage* page, QString id) -> QCoro::Task<> {
            Alive alive(page);
            auto asking = page->im().bots().profile(id);
            const auto profile = co_await std::move(asking);
            // This covers self as well, because the frame is made as a child of the page.
            if (!alive) co_return;
            if (profile) {
                self->peerIsBot_ = true;
                self->refresh();
            }
            // The peer's burn time, read once the chat knows whether it offers burning.
            auto reading = self->burn_->_readPeerTime();
            co_await std::move(reading);
        }(this, &page_, *peer));
    }
}

void ChatFrame::dispose() {
    // The destructor calls this too, so a second call must do nothing.
    if (disposed_) return;
    // Set first: from here on refresh() and eventFilter() return at once, whatever signals still
    // come in.
    disposed_ = true;
    qApp->removeEventFilter(this);
    page_.list()->viewport()->removeEventFilter(this);
    openScreens().removeAll(QPointer<ChatPage>(&page_));
    // Also drops entries whose page was destroyed, which a QPointer turns into null.
    openScreens().removeAll(QPointer<ChatPage>());
    pins_->dispose();
    search_->dispose();
}

bool ChatFrame::isNewestScreen() const {
    // Only dead entries at the end are removed; one in the middle does not matter, since just the
    // last is compared.
    auto& screens = openScreens();
    while (!screens.isEmpty() && !screens.last()) screens.removeLast();
    return !screens.isEmpty() && screens.last() == &page_;
}

bool ChatFrame::isChannel() const {
    return page_.groupState().channel;
}

// The stranger banner and one-to-one calls share this test. It is worked out anew each time
// because peerIsBot_ and the channel mark can change after the page is built.
bool ChatFrame::_liveOffered() const {
    return !isChannel() && burn::burnOffered(true, peerIsBot_, page_.who().isGroup(),
                                             page_.who().peer.value_or(QString()));
}

ChatFrame::GroupCallEntries& ChatFrame::groupCallHook() {
    static GroupCallEntries hook;
    return hook;
}

bool ChatFrame::_groupCallOffered() const {
    // Until the group's record arrived nothing is known of membership or the channel mark.
    return api::AppConfig::I().c().calls && page_.who().isGroup() && page_.groupState().record &&
           !page_.groupState().notMember && !isChannel();
}

ChatFrame::StartCall& ChatFrame::startCallHook() {
    static StartCall hook;
    return hook;
}

std::function<void(QString kind)> ChatFrame::callAction() {
    // An empty function tells the caller that no call is offered, so it must be tested before use.
    if (!_callOffered() || !startCallHook()) return {};
    return [this](QString kind) {
        launch(&page_, [](ChatPage* page, QString peer, QString kind) -> QCoro::Task<> {
            Alive alive(page);
            auto starting = startCallHook()(std::move(peer), std::move(kind));
            const std::optional<QString> said = co_await std::move(starting);
            // The hook answers with a text to show, if it has one; it is dropped when the page
            // closed while the call was starting.
            if (alive && said && !said->isEmpty()) common::toast(page, *said);
        }(&page_, page_.who().peer.value_or(QString()), std::move(kind)));
    };
}

bool ChatFrame::_callOffered() const {
    // _peerRelation is empty until the banner's first report, so no call is offered before the
    // relation is known. The test for it must stay ahead of the access to its link.
    return api::AppConfig::I().c().calls && _liveOffered() && _peerRelation &&
           _peerRelation->link == PeerLink::friend_;
}

// Searching wins over everything: header, banners, pin bar, composer and pick bar all go.
// Selecting hides the pin bar and puts the pick bar in the composer's place, but leaves the
// header. Whoever changes one of these states has to get this called, as nothing here is watched.
void ChatFrame::refresh() {
    if (disposed_) return;
    const bool searching = search_->searching();
    header_->setVisible(!searching);
    header_->refresh();
    if (stranger_) page_.bannerSlot()->setVisible(!searching && _liveOffered());
    // Only hides the banner; nothing here shows it again, only the slot around it.
    if (stranger_ && !_liveOffered()) stranger_->hide();
    if (gcallButton_ || gcallBanner_) {
        const bool offered = _groupCallOffered();
        if (gcallButton_) gcallButton_->setVisible(!searching && offered);
        if (gcallBanner_) page_.bannerSlot()->setVisible(!searching && offered);
    }
    const QList<Pin> shown = pins_->_shownPins();
    const bool selecting = menu_->selecting();
    const bool barOn = !searching && !selecting && pins_->_pinBarOn();
    if (barOn) {
        const int n = int(shown.size());
        // The list may have become shorter than the cursor: with 3 pins and a cursor of 5, i is 2.
        // This needs at least one pin, since n = 0 would give std::clamp an upper bound below the
        // lower one.
        const int i = std::clamp(pins_->cursor(), 0, n - 1);
        const Pin& pin = shown[i];
        const QString me = page_.who().me;
        pinBar_->setData({i, n, pins_->_pinMsg(pin.clientMsgID),
                          me.isEmpty() ? std::nullopt : std::optional(me), !pin.forAll});
    }
    page_.pinBarSlot()->setVisible(barOn);
    // A channel's plain subscriber has the mute bar in the composer's place.
    const auto* posts = channel::ChannelPosts::of(&page_);
    page_.composer()->setVisible(!searching && !selecting && !(posts && posts->muteBarShown()));
    menu_->pickBar()->setVisible(!searching && selecting);
}

QHash<QString, ChatFrame::MoreAction>& ChatFrame::moreActions() {
    static QHash<QString, MoreAction> actions;
    return actions;
}

std::vector<MenuItem> ChatFrame::moreEntries() const {
    MoreMenuFacts facts;
    facts.isChannel = isChannel();
    facts.burnOffered = burn_->_burnOffered();
    facts.myRole = page_.groupState().myRole;
    // Translation is offered once its flow is registered and the service is.
    facts.translationAvailable = moreActions().contains("autoTranslate") && Tr::I().available;
    facts.autoTranslateOn = Tr::I().isAuto(page_.who().cid);
    std::vector<MenuItem> entries = moreMenuEntries(facts);
    // Drops entries with no registered action behind them. Search and burn are exempt because
    // _moreMenu() handles those two itself, without the table.
    std::erase_if(entries, [](const MenuItem& e) {
        return e.id != "search" && e.id != "burn" && !moreActions().contains(e.id);
    });
    return entries;
}

QCoro::Task<> ChatFrame::_moreMenu(QPoint at) {
    Alive alive(&page_);
    auto choosing = showMenu(header_, at, moreEntries());
    const std::optional<QString> picked = co_await std::move(choosing);
    if (!alive || !picked) co_return;
    if (*picked == "search") {
        search_->_openSearch();
    } else if (*picked == "burn") {
        auto picking = burn_->_pickBurn();
        co_await std::move(picking);
    } else if (const auto action = moreActions().value(*picked)) {
        // An id the table lacks yields an empty function and ends without running anything. The
        // action is a copy, so the table may change while it runs.
        auto running = action(page_);
        co_await std::move(running);
    }
}

// Works on its own copy of the message, because the loaded list can change while the menu is open.
// A message that is no longer loaded gets no menu.
QCoro::Task<> ChatFrame::_messageMenu(QString clientMsgID, std::optional<QPoint> globalAt) {
    const std::string id = clientMsgID.toStdString();
    std::optional<imsdk::ImMessage> msg;
    for (const auto& m : page_.messages())
        if (m.clientMsgID() == id) msg = m;
    if (!msg) co_return;
    auto showing = menu_->_menu(*msg, globalAt);
    co_await std::move(showing);
}

QCoro::Task<> ChatFrame::_openInfo() {
    Alive alive(&page_);
    auto* nav = page_.navigator();
    QWidget* info = infoPageHook() ? infoPageHook()(page_) : nullptr;
    if (!nav || !info) co_return;
    auto pushing = nav->pushFor<bool>(info);
    co_await std::move(pushing);
    if (!alive) co_return;
    // The info page may have changed the conversation, so it is read again after the page closes.
    // If that fails, the one already shown is kept.
    try {
        auto looking = page_.who().isGroup()
                           ? page_.im().conversationFor({}, page_.who().groupID.value_or(QString()))
                           : page_.im().conversationFor(page_.who().peer.value_or(QString()));
        auto conv = co_await std::move(looking);
        if (alive) page_.setConv(std::move(conv));
    } catch (...) {
    }
    // Outside the try block, so the group is reloaded even when the conversation could not be
    // read.
    if (alive) page_.reloadGroup();
}

bool ChatFrame::eventFilter(QObject* watched, QEvent* event) {
    if (disposed_) return false;
    if (event->type() == QEvent::KeyPress && page_.isVisible()) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* focus = QApplication::focusWidget();
        // Keys typed in the chat (or with nothing focused in its window); the
        // home window's own shortcuts keep the keys typed elsewhere.
        const bool ours = focus ? page_.isAncestorOf(focus) : QApplication::activeWindow() == page_.window();
        // One key press can pass the application filter several times, for the window and then for
        // widgets it is handed up to. Only the delivery to the focused widget counts, so search
        // does not take the key twice; with nothing focused, any receiver will do.
        if (ours && watched == (focus ? static_cast<QObject*>(focus) : watched) && search_->_searchKey(key))
            return true;
    }
    if (watched == page_.list()->viewport() && event->type() == QEvent::ContextMenu) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        const QString key = page_.list()->keyAt(e->pos());
        if (!key.isEmpty()) {
            // Menus stay off while messages are picked.
            if (menu_->selecting()) return true;
            const RowHit hit = page_.list()->hitAt(e->pos());
            // A bot's code block has a menu of its own.
            if (botui::openCodeMenu(&page_, key, hit, e->globalPos())) return true;
            const imsdk::ImMessage* msg = nullptr;
            for (const auto& m : page_.messages())
                if (QString::fromStdString(m.clientMsgID()) == key) msg = &m;
            // Only these two parts of a row lead to the person menu, and only in a group that is
            // no channel and for someone else's message. A right click on one's own sender name
            // therefore opens the message menu.
            const bool onPerson = hit.action == "profile" || hit.action == "senderName";
            if (msg && onPerson && page_.who().isGroup() && !isChannel() &&
                QString::fromStdString(msg->sendID()) != page_.who().me)
                launch(&page_, menu_->_personMenu(*msg, e->globalPos()));
            else
                launch(&page_, _messageMenu(key, e->globalPos()));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace fenk::ui::chat::frame

#include "moc_chat_frame.cpp"

/*
 * Gives a chat page its disappearing messages: it starts countdowns when messages are seen, hides
 * them when due, drops burned ones and runs the view-once viewer. Page and app signals lead to
 * _burnSeenIn, which decides per message whether its time starts; a tick then rebuilds the rows
 * for newly due ones or just repaints. The screen guard is held under two keys, one for the chat's
 * burn time and one for an open viewer. Coroutines that touch the page after a wait first check
 * that it still exists.
 */
#include "ui/chat/burn/chat_burn.h"

#include <QPointer>

#include "api/app_config.h"
#include "engine/app_lifecycle.h"
#include "im/kinds/burn_rules.h"
#include "im/kinds/screen_guard.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/composer/composer.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/message_list.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fenk::ui::chat::frame {

namespace {
constexpr const char* kBurnRowStyle =
    "QPushButton { text-align: left; padding: 0 16px; border: none; border-radius: 0; background: transparent; }"
    "QPushButton:hover { background: rgba(127, 127, 127, 0.12); }";
}

ChatBurn::ChatBurn(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
    Burn& burn = page_.im().burn();
    connect(&burn, &Burn::changed, this, &ChatBurn::_burnChanged);
    connect(&burn, &Burn::burned, this, &ChatBurn::_onBurned);
    connect(&ScreenshotWatch::I(), &ScreenshotWatch::taken, this, &ChatBurn::_onShot);
    connect(&page_, &ChatPage::paged, this, [this] {
        // A page at the newer end of a window is behind the rest: all of it is looked at.
        const auto& st = page_.listState();
        _burnSeenIn(st.pagedNewer > 0 ? int(page_.messages().size()) : st.pagedCount);
    });
    connect(&page_, &ChatPage::arrived, this, &ChatBurn::_burnSeen);
    connect(&page_, &ChatPage::receiptsArrived, this, &ChatBurn::_burnSeen);
    // Coming back to the app counts as seeing what the chat shows.
    connect(&AppLifecycle::I(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
        if (s == AppLifecycleState::Resumed) _burnSeen();
    });
    burn.tick.watch(this, [this](const int&) { onTick(); });
}

void ChatBurn::fillComposer(ComposerArgs& a) {
    a.burnOffered = _burnOffered();
}

void ChatBurn::fillRow(const imsdk::ImMessage& m, RowState& s) const {
    // Most messages have no "ex" at all: nothing to read then.
    if (m.ex().empty() || !burn::isBurn(m.json())) return;
    const QString id = QString::fromStdString(m.clientMsgID());
    const Burn& burn = page_.im().burn();
    s.burning = true;
    s.burnKept = burn.isKept(id);
    s.burnLeft = burn.remaining(id);
}

void ChatBurn::onTick() {
    if (!isOpen(&page_)) return;
    // A message whose deadline passed leaves the list before the sweep deletes it.
    const Burn& burn = page_.im().burn();
    bool newlyDue = false;
    for (const auto& m : page_.messages()) {
        const QString id = QString::fromStdString(m.clientMsgID());
        // hiddenDue_ lets a due message cause one rebuild; later ticks fall to the plain repaint,
        // which keeps the countdowns moving.
        if (burn.isDue(id) && !hiddenDue_.contains(id)) {
            hiddenDue_.insert(id);
            newlyDue = true;
        }
    }
    if (newlyDue)
        page_.rebuildRows();
    else
        page_.list()->viewport()->update();
}

// Both keys must be let go here, as a page can close with a burn time set or with the viewer still
// open.
ChatBurn::~ChatBurn() {
    SecureScreen::hold(this, false);
    SecureScreen::hold(&secureOwner_, false);
}

bool ChatBurn::_burnOffered() const {
    return burn::burnOffered(api::AppConfig::I().c().burn, page_.frame()->peerIsBot(),
                             page_.who().isGroup(), page_.who().peer.value_or(QString()));
}

int ChatBurn::_burnSeconds() const {
    // 0 stands for off: a time stored for a chat where burning is not offered neither holds the
    // guard nor by itself causes a screenshot notice.
    return _burnOffered() ? page_.im().burn().secondsFor(page_.who().cid) : 0;
}

QCoro::Task<> ChatBurn::_pickBurn() {
    Alive alive(&page_);
    const int current = _burnSeconds();
    auto* sheet = new QWidget;
    sheet->setObjectName("burnSheet");
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new QLabel(i18n::t("chat.burn.menu"));
    title->setFont(uiFont(17, 600));
    title->setContentsMargins(16, 4, 16, 2);
    auto* hint = new QLabel(i18n::t("chat.burn.hint"));
    hint->setProperty("role", "soft");
    hint->setWordWrap(true);
    hint->setContentsMargins(16, 0, 16, 10);
    col->addWidget(title);
    col->addWidget(hint);
    const QColor accent = TgX::tg(&page_).accent;
    for (int seconds : kBurnChoices) {
        auto* row = new QPushButton(burn::burnLabel(seconds) + (seconds == current ? QStringLiteral("   ✓") : QString()));
        row->setObjectName("burn-" + QString::number(seconds));
        row->setProperty("variant", "plain");
        row->setFont(uiFont(16));
        row->setMinimumHeight(48);
        row->setStyleSheet(QString(kBurnRowStyle) +
                           (seconds == current ? " QPushButton { color: " + accent.name() + "; }" : QString()));
        col->addWidget(row);
        QObject::connect(row, &QPushButton::clicked, row, [row, seconds] { closeModal(row, seconds); });
    }
    auto picking = showSheet<int>(&page_, sheet);
    const std::optional<int> picked = co_await std::move(picking);
    // A dismissed sheet gives no value, and picking the current time again sends no request.
    if (!alive || !picked || *picked == current) co_return;
    const auto peer = page_.who().peer;
    if (!peer || peer->isEmpty()) co_return;
    try {
        auto changing = page_.im().burn().change(*peer, *picked);
        co_await std::move(changing);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        // The request can outlive the page, so the toast needs the check again.
        if (alive) common::toast(&page_, i18n::t("chat.burn.failed", {{"err", err}}));
    }
}

QCoro::Task<> ChatBurn::_readPeerTime() {
    const auto peer = page_.who().peer;
    if (!peer || peer->isEmpty()) co_return;
    Alive alive(&page_);
    if (_burnOffered()) {
        try {
            auto loading = page_.im().burn().load(*peer);
            co_await std::move(loading);
        } catch (...) {
            // The stored time stands.
        }
        if (!alive) co_return;
    }
    // Also runs when loading failed or burning is not offered, so the guard and the frame match
    // the time in force.
    _burnChanged();
}

void ChatBurn::_burnChanged() {
    if (!isOpen(&page_)) return;
    SecureScreen::hold(this, _burnSeconds() > 0);
    page_.frame()->refresh();
}

void ChatBurn::_burnSeen() {
    _burnSeenIn(int(page_.messages().size()));
}

// Starts the countdown in the first count messages, with a negative count taken as 0 and a large
// one cut to the list size. Lists still from the cache and group chats are skipped.
void ChatBurn::_burnSeenIn(int count) {
    if (!isOpen(&page_) || page_.listState().cacheOnly || page_.who().isGroup()) return;
    const auto state = AppLifecycle::I().state();
    const bool onScreen = state == AppLifecycleState::Resumed || state == AppLifecycleState::Inactive;
    const QString me = page_.who().me;
    Burn& burn = page_.im().burn();
    bool started = false;
    const auto& msgs = page_.messages();
    for (size_t i = 0; i < std::min(msgs.size(), size_t(std::max(0, count))); ++i) {
        const auto& m = msgs[i];
        const Json& j = m.json();
        if (burn::burnSecondsOf(j) < 1) continue;
        const bool mine = !me.isEmpty() && QString::fromStdString(m.sendID()) == me;
        // The user's own message starts once it is marked read; a received one starts when on
        // screen, unless it is view-once, which is left to _openOnce. start must stand before the
        // ||: the other way round, the first success would skip it for the remaining messages.
        if (mine ? m.isRead() : (onScreen && !burn::isOnce(j))) started = burn.start(j) || started;
    }
    if (started) page_.frame()->refresh();
}

void ChatBurn::_onBurned(const QString& conversationID, const QString& clientMsgID) {
    // Burns of other conversations, and of messages not loaded here, change nothing on this page.
    if (conversationID != page_.who().cid) return;
    const std::string id = clientMsgID.toStdString();
    bool held = false;
    for (const auto& m : page_.messages()) held = held || m.clientMsgID() == id;
    if (!held) return;
    if (menuFor == clientMsgID) {
        menuFor.clear();
        if (closeMenu) closeMenu();
    }
    // Selection and the reply bar follow the list once they exist on the screen.
    page_.removeMessages({clientMsgID.toStdString()});
}

// m and show are taken by value because the coroutine keeps using them after its caller may have
// returned.
QCoro::Task<> ChatBurn::_openOnce(imsdk::ImMessage m, std::function<QCoro::Task<>()> show) {
    Burn& burn = page_.im().burn();
    // A second opening while one is showing is turned away here, as is a message that cannot be
    // opened.
    if (_viewingOnce || !burn.canOpenOnce(m.json()) || !show) co_return;
    // The chat may close while the viewer shows: this object is gone then,
    // but the opening still counts.
    QPointer<ChatBurn> self(this);
    _viewingOnce = true;
    SecureScreen::hold(&secureOwner_, true);
    bool closedNormally = false;
    try {
        auto showing = show();
        co_await std::move(showing);
        closedNormally = true;
    } catch (...) {
        if (self) {
            _viewingOnce = false;
            SecureScreen::hold(&secureOwner_, false);
        }
        // A viewer that failed is not counted as opened; the error goes on to the caller.
        throw;
    }
    // This must come before the check on self, or a chat closed meanwhile would skip it. It uses
    // burn, fetched before the wait, because page_ cannot be reached once this object is gone.
    const bool opened = closedNormally && burn.openedOnce(m.json());
    if (!self) co_return;
    _viewingOnce = false;
    SecureScreen::hold(&secureOwner_, false);
    // An opened view-once message leaves the list at once.
    if (opened && isOpen(&page_)) {
        page_.rebuildRows();
        page_.frame()->refresh();
    }
}

void ChatBurn::_onShot() {
    if (!isOpen(&page_) || !page_.frame()->isNewestScreen()) return;
    if (!_viewingOnce && _burnSeconds() <= 0) return;
    // The throttle is asked after the checks above, so a shot with no burn time and no open viewer
    // does not use it up.
    if (!ShotThrottle::I().allow(page_.who().cid)) return;
    if (page_.who().isGroup() || !page_.who().peer || !page_.im().ready()) return;
    // The page comes in as a parameter and the lambda captures nothing: captures live in the
    // lambda object, a temporary that can be gone before the coroutine resumes, while parameters
    // are copied into the coroutine frame.
    launch(&page_, [](ChatPage* page) -> QCoro::Task<> {
        Alive alive(page);
        try {
            auto creating = page->im().client().messageManager().createCustomMessage(
                burn::burnShotData(), std::string(), std::string());
            imsdk::ImMessage tip = co_await std::move(creating);
            // The page may have closed while the message was being created, and sending goes
            // through it.
            if (!alive) co_return;
            auto sending = page->send(std::move(tip));
            co_await std::move(sending);
        } catch (...) {
            // Dropped without a retry; the throttle already counted it.
        }
    }(&page_));
}

}  // namespace fenk::ui::chat::frame

#include "moc_chat_burn.cpp"

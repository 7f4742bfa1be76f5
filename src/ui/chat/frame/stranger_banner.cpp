/*
 * Works out how the peer of a one-to-one chat relates to the user and shows a strip with a
 * matching text and button. loadPeerRelation gathers the answers into a PeerRelation,
 * strangerBarOf turns that into text and action, and refresh puts them on the widgets. Loads start
 * on construction, on a contacts tick and when the application resumes; _gen lets only the newest
 * one apply its result. A click goes through _act to _run, which holds _busy while the request is
 * under way and then either applies a known relation or loads again.
 */
#include "ui/chat/frame/stranger_banner.h"

#include "api/biz_api.h"
#include "api/reply_reader.h"
#include "engine/app_lifecycle.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "util/json_safe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace fenk::ui::chat::frame {

namespace {

// An open request: handleResult 0 or absent.
bool requestOpen(const Json& r) {
    const Json& h = api::member(r, "handleResult");
    // A handleResult that is present but not an integer, such as the string "0", does not count as
    // open.
    return h.is_null() || (h.is_number_integer() && h.get<int>() == 0);
}

bool anyRequest(const Json& list, const char* key, const std::string& peer) {
    if (!list.is_array()) return false;
    for (const Json& r : list)
        if (r.is_object() && jsafe::text(r, key) == peer && requestOpen(r)) return true;
    return false;
}

}  // namespace

PeerLink linkOf(bool blacklisted, bool receivedOpen, bool sentOpen) {
    // The order of the tests is the precedence: with open requests in both directions the result
    // is received, so the strip offers to accept instead of asking again.
    if (blacklisted) return PeerLink::blocked;
    if (receivedOpen) return PeerLink::received;
    if (sentOpen) return PeerLink::sent;
    return PeerLink::none;
}

// A friend ends the lookup after the first call, and a blocked peer before the direct-message rule
// is asked for. A failure of the rule call is swallowed here; the other exceptions leave through
// the task and end up in _reload.
QCoro::Task<PeerRelation> loadPeerRelation(Im& im, QString peer) {
    auto ready = im.untilReady();
    co_await std::move(ready);
    const std::string id = peer.toStdString();
    auto& friends = im.client().friendshipManager();
    auto checking = friends.checkFriend({id});
    const Json check = co_await std::move(checking);
    if (check.is_array() && !check.empty() && check[0].is_object() && api::integer(check[0], "result") == 1)
        co_return PeerRelation{PeerLink::friend_};
    // All three calls are started before the first is awaited, so their waiting times overlap
    // instead of adding up.
    auto blacks = friends.getBlacklist();
    auto asApplicant = friends.getFriendApplicationListAsApplicant();
    auto asRecipient = friends.getFriendApplicationListAsRecipient();
    const Json black = co_await std::move(blacks);
    const Json sent = co_await std::move(asApplicant);
    const Json received = co_await std::move(asRecipient);
    bool blacklisted = false;
    if (black.is_array())
        for (const Json& b : black)
            // The core names the blocked user "blockUserID"; "userID" is taken too.
            if (b.is_object() && (jsafe::text(b, "blockUserID") == id || jsafe::text(b, "userID") == id))
                blacklisted = true;
    PeerRelation r;
    // The peer is the sender of a received request but the target of a sent one, hence the
    // different keys.
    r.link = linkOf(blacklisted, anyRequest(received, "fromUserID", id), anyRequest(sent, "toUserID", id));
    if (r.link == PeerLink::blocked) co_return PeerRelation{PeerLink::blocked};
    try {
        auto asking = im.biz().dmRule(peer);
        const api::DmRule rule = co_await std::move(asking);
        r.hidden = rule.hidden;
        r.friendsOnly = rule.friendsOnly;
    } catch (...) {
        // Neither hidden nor friends only.
    }
    co_return r;
}

// A hidden peer keeps the text but loses the button in the sent and none cases; a received request
// can be accepted either way.
std::optional<StrangerBar> strangerBarOf(const PeerRelation& r) {
    switch (r.link) {
    case PeerLink::friend_:
    case PeerLink::blocked: return std::nullopt;
    case PeerLink::sent:
        return StrangerBar{i18n::t(r.friendsOnly ? "chat.stranger.sentFriendsOnly" : "chat.stranger.sent"),
                           r.hidden ? std::nullopt : std::optional(i18n::t("chat.stranger.again"))};
    case PeerLink::received:
        return StrangerBar{i18n::t("chat.stranger.received"), i18n::t("chat.stranger.accept")};
    case PeerLink::none:
        return StrangerBar{i18n::t(r.friendsOnly ? "chat.stranger.noneFriendsOnly" : "chat.stranger.none"),
                           r.hidden ? std::nullopt : std::optional(i18n::t("chat.stranger.add"))};
    }
    return std::nullopt;
}

StrangerBanner::StrangerBanner(Im& im, QString peer, std::function<void(const PeerRelation&)> onChange,
                               QWidget* parent)
    : QWidget(parent), im_(im), peer_(std::move(peer)), onChange_(std::move(onChange)) {
    setObjectName("stranger-" + peer_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 8, 6);
    row->setSpacing(10);
    icon_ = new QLabel;
    icon_->setFixedWidth(18);
    icon_->setAlignment(Qt::AlignCenter);
    text_ = new QLabel;
    text_->setObjectName("strangerText");
    text_->setWordWrap(true);
    text_->setFont(uiFont(13));
    // Room for two lines plus 2 px: with a line spacing of 17 the label grows to 36 px at most.
    text_->setMaximumHeight(QFontMetrics(uiFont(13)).lineSpacing() * 2 + 2);
    action_ = new QPushButton;
    action_->setObjectName("strangerAction");
    action_->setProperty("variant", "text");
    action_->setCursor(Qt::PointingHandCursor);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    row->addWidget(action_);
    connect(action_, &QPushButton::clicked, this, [this] { launch(this, _act()); });
    themes().changed.watch(this, [this](const quint64&) { refresh(); });
    im_.contactsTick.watch(this, [this](const auto&) { launch(this, _reload()); });
    lifecycleObserver_ = AppLifecycle::I().addObserver([this](AppLifecycleState s) {
        if (s == AppLifecycleState::Resumed) launch(this, _reload());
    });
    // No relation is known yet, so this hides the strip until the first load has an answer.
    refresh();
    launch(this, _reload());
}

StrangerBanner::~StrangerBanner() {
    // The observer captures this and would be called on a destroyed widget if it stayed
    // registered.
    AppLifecycle::I().removeObserver(lifecycleObserver_);
}

void StrangerBanner::refresh() {
    const auto bar = _relation ? strangerBarOf(*_relation) : std::nullopt;
    setVisible(bool(bar));
    if (!bar) return;
    setMinimumHeight(40);
    // Built anew on each refresh because the colours are written into the string; a theme change
    // gets here through the watch in the constructor.
    action_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                                          " font-weight: 600; padding: 4px 8px; }"
                                          "QPushButton:disabled { color: %2; }")
                               .arg(TgX::tg(this).accent.name(), TgX::tg(this).textMuted.name()));
    update();
    icon_->setText(_relation->link == PeerLink::received ? QStringLiteral("👤") : QStringLiteral("ⓘ"));
    text_->setText(bar->text);
    action_->setVisible(bool(bar->action));
    if (bar->action) action_->setText(*bar->action);
    action_->setEnabled(!_busy);
}

void StrangerBanner::paintEvent(QPaintEvent*) {
    // A light tint of the accent with a thin line at the bottom.
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.fillRect(rect(), mixColor(tg.bg, tg.accent, 0.10));
    p.fillRect(QRect(0, height() - 1, width(), 1), tg.line);
}

void StrangerBanner::apply(const PeerRelation& r) {
    // Stored before onChange_ runs, so a callback that reads relation() finds the new value.
    _relation = r;
    refresh();
    if (onChange_) onChange_(r);
}

QCoro::Task<> StrangerBanner::_reload() {
    Alive alive(this);
    // Each load takes its own number. If load 3 starts while load 2 waits, load 2 finds 2 != 3 on
    // its return and leaves without touching the strip.
    const int gen = ++_gen;
    try {
        auto loading = loadPeerRelation(im_, peer_);
        const PeerRelation r = co_await std::move(loading);
        if (!alive || gen != _gen) co_return;
        apply(r);
    } catch (...) {
        // The banner keeps what it showed.
    }
}

QCoro::Task<> StrangerBanner::_act() {
    if (!_relation || _busy) co_return;
    Alive alive(this);
    auto& friends = im_.client().friendshipManager();
    const std::string peer = peer_.toStdString();
    if (_relation->link == PeerLink::received) {
        // The outcome of accepting is known, so friend_ is handed over and no load is needed on
        // success. A sent request below passes nullopt and has the relation loaded instead.
        auto running = _run([&friends, peer]() -> QCoro::Task<> {
            auto accepting = friends.acceptFriendApplication(peer);
            co_await std::move(accepting);
        }, i18n::t("chat.stranger.accepted"), PeerRelation{PeerLink::friend_});
        co_await std::move(running);
        co_return;
    }
    common::PromptOptions options;
    options.hint = i18n::t("app.contacts.userProfilePage.verifyHint");
    auto asking = common::prompt(this, i18n::t("contacts.addFriend"), 100, options);
    const std::optional<QString> message = co_await std::move(asking);
    if (!alive || !message) co_return;
    const std::string reqMsg = message->toStdString();
    auto running = _run([&friends, peer, reqMsg]() -> QCoro::Task<> {
        auto adding = friends.addFriend(peer, reqMsg);
        co_await std::move(adding);
    }, i18n::t("userProfile.requestSent"), std::nullopt);
    co_await std::move(running);
}

// The action is taken by value on purpose: its closure then lives in this coroutine's frame, and
// the captures that the action's own coroutine reads stay valid until it has finished.
QCoro::Task<> StrangerBanner::_run(std::function<QCoro::Task<>()> action, QString okText,
                                   std::optional<PeerRelation> result) {
    Alive alive(this);
    _busy = true;
    refresh();
    bool failed = false;
    try {
        auto doing = action();
        co_await std::move(doing);
        if (alive) common::toast(this, okText);
    } catch (...) {
        failed = true;
        const QString err = common::errText(std::current_exception());
        if (alive) common::toast(this, err);
    }
    // Members may be touched only past this test, since the widget can go away during the wait.
    if (!alive) co_return;
    _busy = false;
    refresh();
    if (failed || !result) {
        auto reloading = _reload();
        co_await std::move(reloading);
        co_return;
    }
    // Outdates a load that is still waiting, which may have been asked before the action and would
    // otherwise put the old relation back over the result.
    ++_gen;
    apply(*result);
}

}  // namespace fenk::ui::chat::frame

#include "moc_stranger_banner.cpp"

/*
 * Gathers the facts about one user and builds the profile page from them. load() fills facts_ and
 * the display fields request by request, then rebuild() asks profileShows() what to offer and
 * replaces the whole body. The add, remark, block and delete flows hand their request to
 * doAction(), which loads again after a success, so the page changes by being rebuilt, not by
 * patching widgets. The page can close during any wait, so the coroutines check an Alive or wait
 * through guard() before they touch it again.
 */
#include "ui/profile/user_profile_page.h"

#include "api/reply_reader.h"
#include "ui/profile/profile_hooks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/app_config.h"
#include "api/biz_api.h"
#include "im/kinds/bot_peers.h"
#include "im/session/im.h"
#include "imsdk/friendship_manager.h"
#include "imsdk/im_manager.h"
#include "imsdk/user_manager.h"
#include "services/i18n.h"
#include "ui/auth/primary_button.h"
#include "ui/chat/frame/report_sheet.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/contacts/list_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/me/me_row.h"
#include "ui/nav/links.h"
#include "ui/nav/nav.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"
#include "ui/widgets/presence_text.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::profile {

using i18n::t;
using me::MeGlyph;
using me::MeRow;

// Built on the first call, so an area can set its hook at start-up in whatever order the areas
// run.
ProfileHooks& profileHooks() {
    static ProfileHooks hooks;
    return hooks;
}

namespace {

// The SDK calls used here take lists of ids, so one user is asked for as a list of one.
std::vector<std::string> profileIDList(const QString& id) {
    return {id.toStdString()};
}

// Gives an empty string when o is not an object, lacks the key or holds something other than a
// string there, so callers need no checks of their own.
QString profileText(const Json& o, const char* key) {
    auto it = o.is_object() ? o.find(key) : o.end();
    return o.is_object() && it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                            : QString();
}

// The label has no parent yet; the layout it is added to settles that. A null role leaves the
// property unset.
QLabel* profileLabel(const QString& text, qreal size, const char* role, const char* name, int weight = 400) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setFont(uiFont(size, weight));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    if (role) label->setProperty("role", role);
    return label;
}

QPushButton* outlinedButton(const QString& text, const char* name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("variant", "outlined");
    return b;
}

}  // namespace

UserProfilePage::UserProfilePage(QString userID, QWidget* parent)
    : Page(t("chat.profile"), "grouped", parent), userID_(std::move(userID)) {
    setObjectName("userProfilePage");
    // The rules need the id itself to rule out service accounts and an empty id for pairing.
    facts_.userID = userID_;
    auto* spinner = new contacts::LoadingSpinner;
    spinner->setObjectName("loading");
    bodyLayout()->addWidget(spinner, 1, Qt::AlignCenter);
    launch(this, load());
    // A request accepted (or a friend removed) while the page is open shows at once.
    chats::im().contactsTick.watch(this, [this](const int&) {
        // Ticks before the first load has finished are ignored, since that load is already asking.
        if (loaded_) launch(this, load());
    });
}

// The remark, the viewer's own name for this user, wins over the nickname.
QString UserProfilePage::name() const {
    return !facts_.remark.isEmpty() ? facts_.remark : nickname_;
}

profile_rules::ProfileShows UserProfilePage::shows() const {
    return profile_rules::profileShows(facts_);
}

// Runs at opening, on contact ticks and after each successful action. The requests sit in separate
// try blocks, so a failed one does not keep the later blocks from running.
QCoro::Task<> UserProfilePage::load() {
    Alive alive(this);
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    if (!alive) co_return;
    const QString me = im.userID.get().value_or(QString());
    // An empty own id never counts as a match, even if userID_ were empty too.
    facts_.isMe = !me.isEmpty() && me == userID_;
    auto& api = im.biz();
    // Starts as false on every load, so without an answer from dmRule() the user counts as not
    // hidden. The members set below keep the value of the previous load instead when their request
    // fails.
    bool hidden = false;
    try {
        // Steps run one after another; a failure keeps what was found so far.
        auto users = im.client().userManager().getUsersInfo(profileIDList(userID_));
        const auto found = co_await std::move(users);
        if (!alive) co_return;
        // An answer without the user clears the name and picture; the report row later uses this
        // flag to choose its summary.
        haveUser_ = !found.empty();
        nickname_ = haveUser_ ? QString::fromStdString(found.front().nickname()) : QString();
        faceURL_ = haveUser_ ? QString::fromStdString(found.front().faceURL()) : QString();
    } catch (...) {
    }
    if (!alive) co_return;  // a failed request may end after the page closed
    try {
        auto names = api.usernamesOf({userID_});
        const auto map = co_await std::move(names);
        if (!alive) co_return;
        username_ = map.value(userID_);
    } catch (...) {
    }
    if (!alive) co_return;  // a failed request may end after the page closed
    try {
        auto uids = api.uidsOf({userID_});
        const auto map = co_await std::move(uids);
        if (!alive) co_return;
        // A missing entry gives 0, which rebuild() takes as no number to show.
        uid_ = map.value(userID_, 0);
    } catch (...) {
    }
    if (!alive) co_return;  // a failed request may end after the page closed
    if (!facts_.isMe) {
        // Bot, friend and blacklist lookups share one try block: if the bot lookup throws, the
        // friend and block facts also stay as they were.
        try {
            auto asked = im.bots().profile(userID_);
            const std::optional<BotProfile> bot = co_await std::move(asked);
            if (!alive) co_return;
            facts_.isBot = bot.has_value();
            facts_.botUsername = bot ? bot->username : QString();
            botAbout_ = bot ? bot->about.trimmed() : QString();
            auto& friends = im.client().friendshipManager();
            auto checking = friends.checkFriend(profileIDList(userID_));
            const Json check = co_await std::move(checking);
            if (!alive) co_return;
            // An empty or malformed reply is replaced by an empty object, so check[0] is read only
            // when it exists.
            const Json first = check.is_array() && !check.empty() ? check[0] : Json::object();
            facts_.isFriend = first.is_object() && api::integer(first, "result") == 1;
            // Cleared before the new one is read, so a removed friend does not keep an old remark
            // and name() falls back to the nickname.
            facts_.remark.clear();
            if (facts_.isFriend) {
                auto info = friends.getFriendsInfo(profileIDList(userID_), false);
                const Json list = co_await std::move(info);
                if (!alive) co_return;
                if (list.is_array() && !list.empty()) {
                    const Json& f = list[0];
                    // Cores give the friend entry flat or under "friendInfo".
                    facts_.remark = profileText(f.contains("friendInfo") ? f["friendInfo"] : f, "remark");
                }
            }
            // Asked for strangers too, as a user can be blocked without being a friend.
            auto blacks = friends.getBlacklist();
            const Json black = co_await std::move(blacks);
            if (!alive) co_return;
            facts_.blocked = contacts_tab::blacklistHas(black, userID_);
        } catch (...) {
        }
        if (!alive) co_return;
        // In a try block of its own, so it is asked even when the friend lookups above have
        // failed.
        try {
            auto rule = api.dmRule(userID_);
            const api::DmRule r = co_await std::move(rule);
            if (!alive) co_return;
            hidden = r.hidden;
        } catch (...) {
        }
        if (!alive) co_return;
    }
    // From here to rebuild() nothing waits, so the page is built from one settled set of facts.
    // The config switches are read again on each load.
    facts_.hidden = hidden;
    facts_.presenceAllowed = PresenceText::shownFor(userID_);
    facts_.callsOn = api::AppConfig::I().c().calls;
    facts_.nudgeOn = api::AppConfig::I().c().nudge;
    // Set even when every request failed: the spinner then gives way to a page with what is known,
    // and contact ticks begin to reload it.
    loaded_ = true;
    rebuild();
}

// Builds the new content completely before the old one is taken out. Must run on the facts as
// load() left them, since the choice of rows is made once, here.
void UserProfilePage::rebuild() {
    const auto s = shows();
    auto* content = new QWidget;
    content->setObjectName("profileContent");
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 24, 16, 24);
    col->setSpacing(6);
    col->addWidget(new Avatar(userID_, nickname_, faceURL_.isEmpty() ? std::nullopt : std::optional(faceURL_), 96),
                   0, Qt::AlignHCenter);
    QLabel* nameLabel = profileLabel(name(), 22, nullptr, "name", 600);
    // The hook may be unset or may return null; both lead to the plain centred name.
    QWidget* mark = !facts_.isMe && profileHooks().nameMark ? profileHooks().nameMark(userID_) : nullptr;
    if (mark) {
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        nameRow->addStretch(1);
        nameRow->addWidget(nameLabel);
        nameRow->addWidget(mark, 0, Qt::AlignVCenter);
        nameRow->addStretch(1);
        col->addLayout(nameRow);
    } else {
        col->addWidget(nameLabel);
    }
    if (!username_.isEmpty()) {
        auto* at = profileLabel("@" + username_, 15, nullptr, "username");
        at->setStyleSheet(QStringLiteral("color: %1;").arg(TgX::tg(this).accent.name()));
        col->addWidget(at);
    }
    if (uid_ > 0) {
        auto* uid = new contacts::TapArea([this] {
            QGuiApplication::clipboard()->setText(QString::number(uid_));
            common::toast(this, t("userProfile.uidCopied"));
        });
        uid->setObjectName("uid");
        auto* inner = new QHBoxLayout(uid);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(new UidText(uid_, api::BizApi::isPrettyUID(userID_), uiFont(14)), 0, Qt::AlignCenter);
        col->addWidget(uid);
    }
    // Shown only with a remark, because the heading then hides the nickname. With the remark "Mum"
    // and the nickname "Anna", the heading reads "Mum" and this line names Anna.
    if (s.nicknameLine)
        col->addWidget(profileLabel(t("app.contacts.userProfilePage.nickname", {{"name", nickname_}}), 14, "muted",
                                    "nickname"));
    if (s.presence) {
        auto* presence = new PresenceText(userID_);
        presence->setObjectName("presence");
        presence->setAlignment(Qt::AlignHCenter);
        col->addWidget(presence);
    }
    if (s.botLabel) {
        col->addWidget(profileLabel(t("bot.label"), 14, "muted", "botLabel"));
        if (!botAbout_.isEmpty()) col->addWidget(profileLabel(botAbout_, 15, nullptr, "botAbout"));
    }
    auto& hooks = profileHooks();
    // An unset hook and one that returns null both leave no trace in the layout. The other hooks
    // below are treated alike.
    if (s.publicPairs && hooks.publicPairs)
        if (QWidget* w = hooks.publicPairs(userID_)) col->addWidget(w);
    col->addSpacing(20);
    // The own profile ends with the moments; the buttons and the group of rows are for other
    // users.
    if (facts_.isMe) {
        if (hooks.moments)
            if (QWidget* w = hooks.moments(userID_, false)) col->addWidget(w);
    } else {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        auto* message = new auth::PrimaryButton(t("userProfile.message"));
        message->setObjectName("message");
        // For a blocked user the button stays in place but cannot be pressed.
        message->setEnabled(s.messageEnabled);
        connect(message, &QPushButton::clicked, this, [this] {
            launch(this, nav::openChat(this, userID_));
        });
        buttons->addWidget(message, 1);
        if (s.addFriend) {
            auto* add = outlinedButton(t("userProfile.addFriend"), "addFriend");
            add->setMinimumHeight(50);
            connect(add, &QPushButton::clicked, this, [this] { addFriend(); });
            buttons->addWidget(add, 1);
        }
        col->addLayout(buttons);
        if (s.addToChat) {
            auto* toChat = outlinedButton(t("bots.addToChat"), "addToChat");
            connect(toChat, &QPushButton::clicked, this, [this] {
                chats::push(this, links::pageFor("botAddToChat", facts_.botUsername + "\n"));
            });
            col->addWidget(toChat);
        }
        col->addSpacing(12);
        if (s.moments && hooks.moments)
            if (QWidget* w = hooks.moments(userID_, facts_.isFriend)) col->addWidget(w);
        // Rows are collected first and put into one group at the end, so their order here is the
        // order on the page.
        QList<QWidget*> rows;
        if (s.sharedMedia && hooks.sharedMediaPage) {
            auto* shared = new MeRow("sharedMedia", MeGlyph::Pin, t("chatSearch.shared"));
            connect(shared, &QAbstractButton::clicked, this, [this] {
                // The own id is read at the click, not when the row is built.
                const QString me = chats::im().userID.get().value_or(QString());
                QStringList ids{me, userID_};
                // Sorting makes the id the same whichever of the two is looking: for "b7" and "a3"
                // it is "si_a3_b7" on both sides.
                ids.sort();
                if (QWidget* page = profileHooks().sharedMediaPage("si_" + ids.join('_'), userID_))
                    chats::push(this, page);
            });
            rows << shared;
        }
        if (s.calls && hooks.callRows)
            if (QWidget* w = hooks.callRows(userID_)) rows << w;
        if (s.pairRow && hooks.pairRow)
            if (QWidget* w = hooks.pairRow(userID_, name(), s.pairEligible)) rows << w;
        if (s.nudge) {
            auto* nudgeRow = new MeRow("nudge", MeGlyph::Phone, t("userProfile.nudgeBtn"), t("userProfile.nudgeFoot"), {});
            nudgeRow->setEnabled(!nudging_);
            connect(nudgeRow, &QAbstractButton::clicked, this, [this] { nudge(); });
            rows << nudgeRow;
        }
        if (s.setRemark) {
            auto* remark = new MeRow("setRemark", MeGlyph::Edit, t("app.contacts.userProfilePage.setRemark"));
            connect(remark, &QAbstractButton::clicked, this, [this] { setRemark(); });
            rows << remark;
        }
        // blockRow is the exact opposite of unblockRow, so one test covers both. The two forms
        // share a name and a handler; toggleBlock() decides by the facts.
        MeRow* block = s.unblockRow
                           ? new MeRow("block", MeGlyph::OpenLock, t("app.contacts.userProfilePage.unblock"))
                           : new MeRow("block", MeGlyph::Lock, t("userProfile.block"),
                                       t("app.contacts.userProfilePage.blockHint"), {});
        connect(block, &QAbstractButton::clicked, this, [this] { toggleBlock(); });
        rows << block;
        if (s.deleteFriend) {
            auto* del = new MeRow("deleteFriend", MeGlyph::Logout, t("userProfile.deleteFriend"), {.danger = true});
            connect(del, &QAbstractButton::clicked, this, [this] { deleteFriend(); });
            rows << del;
        }
        auto* report = new MeRow("report", MeGlyph::Shield, t("userProfile.report"), {.danger = true});
        connect(report, &QAbstractButton::clicked, this, [this] {
            Json target = {{"type", "user"}, {"targetID", userID_.toStdString()}};
            // Null when the user was not found, which keeps that case apart from a user with an
            // empty nickname.
            target["summary"] = haveUser_ ? Json(nickname_.toStdString()) : Json();
            launch(this, report_sheet::showReportSheet(this, chats::im().biz(), target));
        });
        rows << report;
        col->addWidget(me::meGroup(rows));
    }
    col->addStretch(1);
    // Takes out whatever is there: the spinner the first time, the previous content later.
    // takeAt() hands over the layout item, which must be deleted here, while the widget waits for
    // the event loop in case one of its handlers is still running.
    while (QLayoutItem* item = bodyLayout()->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    content_ = content;
    bodyLayout()->addWidget(pageScroll(content), 1);
}

// Runs one request, then reports it and reloads. It takes a function instead of a started task, so
// a throw while the request is being started also lands in the catch. The function is a by-value
// parameter and so lives in this coroutine's frame until the request has ended.
QCoro::Task<> UserProfilePage::doAction(std::function<QCoro::Task<>()> action, QString doneText) {
    Alive alive(this);
    try {
        auto running = action();
        co_await std::move(running);
        if (!alive) co_return;
        common::toast(this, doneText);
    } catch (...) {
        // After a failure the page is left as it is, without a reload.
        if (alive) common::toast(this, common::errText(std::current_exception()));
        co_return;
    }
    // Outside the try block, so trouble during the reload is not reported as a failure of the
    // action. After a block, for example, the reload finds blocked set, disables the message
    // button and offers unblocking.
    auto reload = load();
    co_await std::move(reload);
}

void UserProfilePage::addFriend() { launch(this, addFriendFlow()); }
void UserProfilePage::setRemark() { launch(this, remarkFlow()); }
void UserProfilePage::toggleBlock() { launch(this, blockFlow()); }
void UserProfilePage::deleteFriend() { launch(this, deleteFlow()); }

QCoro::Task<> UserProfilePage::addFriendFlow() {
    auto asking = common::prompt(this, t("contacts.addFriend"), 100,
                                 {.hint = t("app.contacts.userProfilePage.verifyHint")});
    auto askingGuarded = guard(this, std::move(asking));
    const std::optional<QString> text = co_await std::move(askingGuarded);
    // Only an absent text ends the flow; an empty one would be sent as it is.
    if (!text) co_return;
    // The action captures these copies and not the page, so the running request does not depend on
    // the page staying open.
    const std::string to = userID_.toStdString(), msg = text->toStdString();
    auto doing = doAction([to, msg]() { return chats::im().client().friendshipManager().addFriend(to, msg); },
                          t("userProfile.requestSent"));
    co_await std::move(doing);
}

QCoro::Task<> UserProfilePage::remarkFlow() {
    // The prompt starts from the remark of the last load, so the user edits it instead of typing
    // it anew.
    auto asking = common::prompt(this, t("app.contacts.userProfilePage.remark"), 32, {.initial = facts_.remark});
    auto askingGuarded = guard(this, std::move(asking));
    const std::optional<QString> text = co_await std::move(askingGuarded);
    if (!text) co_return;
    const QString me = chats::im().userID.get().value_or(QString());
    // The SDK takes a list of friends to update; the inner braces make an array with this one id.
    const Json req = {{"ownerUserID", me.toStdString()},
                      {"friendUserIDs", {userID_.toStdString()}},
                      {"remark", text->toStdString()}};
    auto doing = doAction([req]() { return chats::im().client().friendshipManager().updateFriends(req); },
                          t("common.saved"));
    co_await std::move(doing);
}

// Unblocking goes ahead at once, while blocking asks first. Which of the two applies is read from
// the facts at the click.
QCoro::Task<> UserProfilePage::blockFlow() {
    const std::string id = userID_.toStdString();
    if (facts_.blocked) {
        auto doing = doAction([id]() { return chats::im().client().friendshipManager().removeBlacklist(id); },
                              t("app.contacts.userProfilePage.unblocked"));
        co_await std::move(doing);
        co_return;
    }
    auto asking = common::confirm(this, t("app.contacts.userProfilePage.blockTitle"),
                                  {.body = t("app.contacts.userProfilePage.blockBody"),
                                   .ok = t("app.contacts.userProfilePage.blockOk"),
                                   .danger = true});
    auto askingGuarded = guard(this, std::move(asking));
    if (!co_await std::move(askingGuarded)) co_return;
    auto doing = doAction([id]() { return chats::im().client().friendshipManager().addBlacklist(id); },
                          t("app.contacts.userProfilePage.blocked"));
    co_await std::move(doing);
}

QCoro::Task<> UserProfilePage::deleteFlow() {
    auto asking = common::confirm(this, t("app.contacts.userProfilePage.deleteTitle"),
                                  {.body = t("app.contacts.userProfilePage.deleteBody"),
                                   .ok = t("common.delete"),
                                   .danger = true});
    auto askingGuarded = guard(this, std::move(asking));
    // Anything but a yes ends the flow before a request is made.
    if (!co_await std::move(askingGuarded)) co_return;
    const std::string id = userID_.toStdString();
    auto doing = doAction([id]() { return chats::im().client().friendshipManager().deleteFriend(id); },
                          t("userProfile.deleted"));
    co_await std::move(doing);
}

void UserProfilePage::nudge() {
    // A click during a running nudge is dropped, so two questions cannot be open at once.
    if (nudging_) return;
    launch(this, nudgeFlow());
}

QCoro::Task<> UserProfilePage::nudgeFlow() {
    // Set before the first wait, so that a second click already finds it.
    nudging_ = true;
    Alive alive(this);
    // askNudge() catches its own errors, so the flag is cleared after a success, a refusal, a
    // cancel and an error alike, provided the page is still open.
    auto asking = askNudge(this, userID_, name());
    co_await std::move(asking);
    if (!alive) co_return;
    nudging_ = false;
}

// Works from its arguments alone and touches no page. The id and name are taken by value because
// they are needed after the waits.
QCoro::Task<> askNudge(const QWidget* context, QString userID, QString name) {
    Alive alive(context);
    try {
        auto& api = chats::im().biz();
        auto checking = api.nudgeStatus(userID);
        const api::NudgeStatus status = co_await std::move(checking);
        if (!alive) co_return;
        // The status is checked before the question, so a user who may not nudge sees the refusal
        // and is never asked to confirm.
        if (!status.ok) {
            const QString refusal = status.refusal();
            common::toast(context, refusal);
            co_return;
        }
        auto asking = common::confirm(context, t("userProfile.nudgeTitle"),
                                      {.body = t("userProfile.nudgeConfirm", {{"name", name}}), .ok = t("common.send")});
        const bool yes = co_await std::move(asking);
        if (!alive || !yes) co_return;
        auto sending = api.sendNudge(userID);
        co_await std::move(sending);
        // The nudge has been sent by now; a closed view only loses the message about it.
        if (alive) common::toast(context, t("userProfile.nudgeSent"));
    } catch (...) {
        if (alive) common::toast(context, common::errText(std::current_exception()));
    }
}

}  // namespace fenk::ui::profile

#include "moc_user_profile_page.cpp"

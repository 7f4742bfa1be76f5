// The changes made from the channel info page. Which rows offer them is the
// page's business (by role); the back end checks the role again.
#include "ui/channels/channel_info_page.h"

#include "api/biz_api.h"
#include "desktop/system_bridge.h"
#include "im/channels/channel_messages.h"
#include "im/session/im.h"
#include "imsdk/conversation_manager.h"
#include "imsdk/group_manager.h"
#include "imsdk/im_manager.h"
#include "services/i18n.h"
#include "ui/channels/channel_members_source.h"
#include "ui/chats/chats_env.h"
#include "ui/groups/group_hooks.h"
#include "ui/groups/group_members_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/nav/nav.h"
#include "ui/nav/split.h"
#include "ui/widgets/common.h"
#include "ui/widgets/upload_picture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>

namespace fenk::ui::channel_ui {

using i18n::t;

namespace {

// Asked for afresh at each call, so no flow holds the manager's reference across an await.
imsdk::GroupManager& channelGroups() {
    return chats::im().client().groupManager();
}

// Turns run()'s Task<bool> into the Task<> that setNotify() launches. The result can be dropped
// because run() has already shown any error.
QCoro::Task<> channelDiscard(QCoro::Task<bool> task) {
    co_await std::move(task);
}

}  // namespace

// False means the action threw; true means it finished, even if the page was closed meanwhile and
// neither the toast nor the reload took place. load() catches its own errors, so a failed reload
// still counts as true.
QCoro::Task<bool> ChannelInfoPage::run(std::function<QCoro::Task<>()> action, QString doneText) {
    Alive alive(this);
    try {
        // The action sits in this coroutine's frame as a by-value parameter. Actions written as
        // coroutine lambdas read their captures from that closure after suspending, so it has to
        // outlive the await; taking it by reference would leave them dangling.
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
        co_return false;
    }
    // The change is done on the back end, but nothing may touch the page's members from here on.
    if (!alive) co_return true;
    if (!doneText.isEmpty()) common::toast(this, doneText);
    auto reloading = load();
    co_await std::move(reloading);
    co_return true;
}

// For back end calls that answer with Json. The answer is dropped: the page takes its new state
// from the load() that run() makes, not from the reply. The inner lambda keeps its own copy of the
// call, so the caller's may go.
QCoro::Task<> ChannelInfoPage::update(QString doneText, std::function<QCoro::Task<Json>()> call) {
    auto doing = run([call]() -> QCoro::Task<> {
        auto updating = call();
        co_await std::move(updating);
    }, std::move(doneText));
    co_await std::move(doing);
}

// The role is checked here as well as in the rows, so a call made before info_ has arrived does
// nothing, since admin() and owner() are then false. With role 60, editName() starts its flow and
// setPublic() returns at once; 100 passes both. leave() has no check because leaveFlow() itself
// branches on the owner.
void ChannelInfoPage::editName() { if (admin()) launch(this, nameFlow()); }
void ChannelInfoPage::editFace() { if (admin()) launch(this, faceFlow()); }
void ChannelInfoPage::editIntro() { if (admin()) launch(this, introFlow()); }
void ChannelInfoPage::setPublic(bool on) { if (owner()) launch(this, publicFlow(on)); }
void ChannelInfoPage::editUsername() { if (owner()) launch(this, usernameFlow()); }
void ChannelInfoPage::addBot() { if (owner()) launch(this, botFlow()); }
void ChannelInfoPage::invite() { if (admin()) launch(this, inviteFlow()); }
void ChannelInfoPage::leave() { launch(this, leaveFlow()); }
void ChannelInfoPage::dissolve() { if (owner()) launch(this, dissolveFlow()); }

void ChannelInfoPage::setNotify(bool on) {
    // Without a conversation there is no ID to set the option on; rebuild() shows the switch fixed
    // in that case.
    if (!conv_) return;
    const std::string cid = conv_->conversationID();
    launch(this, channelDiscard(run([cid, on]() {
               // On is written as 0 and off as 2. rebuild() reads 0 as on and any other value as
               // off, so the two places must change together.
               return chats::im().client().conversationManager().setConversation(cid, {{"recvMsgOpt", on ? 0 : 2}});
           })));
}

// Each action runs only for the role whose rows offer it.
void ChannelInfoPage::setSign(bool on) {
    if (!admin()) return;
    const QString id = channelID_;
    // Just the one field is named, and the empty done text means no toast: the reloaded switch is
    // the answer. The ID is copied so that the closure does not reach into the page.
    launch(this, update({}, [id, on] { return chats::im().biz().updateChannel(id, {.sign = on}); }));
}

void ChannelInfoPage::setComments(bool on) {
    // The reload after this change also adds or removes the comment fold row, which rebuild()
    // shows only while comments are on.
    if (!admin()) return;
    const QString id = channelID_;
    launch(this, update({}, [id, on] { return chats::im().biz().updateChannel(id, {.comments = on}); }));
}

void ChannelInfoPage::setCommentFold(bool on) {
    if (!admin()) return;
    const QString id = channelID_;
    launch(this, update({}, [id, on] { return chats::im().biz().updateChannel(id, {.commentFold = on}); }));
}

void ChannelInfoPage::resolveRequest(const QString& requestID, bool approve) {
    // load() fetches requests for the owner alone, so this check matches who can see them. After a
    // success the reload lists the requests again, which is how an answered one leaves the page.
    if (!owner()) return;
    launch(this, update({}, [requestID, approve] { return chats::im().biz().resolveChannelInvite(requestID, approve); }));
}

void ChannelInfoPage::copyLink() {
    // Serves both the share row and the copy row. The link is worked out at the click; if the
    // channel has none by now, nothing happens.
    const auto url = link();
    if (!url) return;
    // No system share sheet here: sharing copies the link.
    if (SystemBridge::shareText(*url)) return;
    // Reached when shareText() returned false; on true both the clipboard and the toast are
    // skipped.
    QGuiApplication::clipboard()->setText(*url);
    common::toast(this, t("common.copied"));
}

QCoro::Task<> ChannelInfoPage::nameFlow() {
    const QString current = groupName();
    auto asking = guard(this, common::prompt(this, t("channels.namePh"), 64, {.initial = current}));
    const std::optional<QString> name = co_await std::move(asking);
    // Cancelled, empty and unchanged answers all end here without a request or a toast. An empty
    // name is refused, whereas introFlow() accepts an empty text.
    if (!name || name->isEmpty() || *name == current) co_return;
    // The request is built before run(), so the closure holds plain values and does not need the
    // page.
    const Json info = {{"groupID", channelID_.toStdString()}, {"groupName", name->toStdString()}};
    auto doing = run([info]() { return channelGroups().setGroupInfo(info); }, t("common.saved"));
    co_await std::move(doing);
}

QCoro::Task<> ChannelInfoPage::faceFlow() {
    const std::string gid = channelID_.toStdString();
    QPointer<ChannelInfoPage> self(this);
    // Picking and uploading happen inside run(), so an upload error reaches the same toast as an
    // error from setGroupInfo(). After the upload the closure uses gid and no longer the page.
    auto doing = run([self, gid]() -> QCoro::Task<> {
        if (!self) co_return;
        auto uploading = pickAndUploadPicture(self, chats::im());
        const std::optional<QString> url = co_await std::move(uploading);
        if (!url) co_return;
        auto setting = channelGroups().setGroupInfo({{"groupID", gid}, {"faceURL", url->toStdString()}});
        co_await std::move(setting);
    }, t("common.saved"));
    co_await std::move(doing);
}

QCoro::Task<> ChannelInfoPage::introFlow() {
    const QString current = intro();
    auto asking = guard(this, common::prompt(this, t("channels.intro"), 500, {.initial = current}));
    const std::optional<QString> text = co_await std::move(asking);
    // An empty answer clears the introduction.
    if (!text || *text == current) co_return;
    const Json info = {{"groupID", channelID_.toStdString()}, {"introduction", text->toStdString()}};
    auto doing = run([info]() { return channelGroups().setGroupInfo(info); }, t("common.saved"));
    co_await std::move(doing);
}

// Going private is a single update. Going public may first need a user name, then a confirmation,
// and sends nothing until both are settled, so backing out at either question leaves the back end
// as it was.
QCoro::Task<> ChannelInfoPage::publicFlow(bool on) {
    const QString id = channelID_;
    if (!on) {
        auto doing = update({}, [id] { return chats::im().biz().updateChannel(id, {.isPublic = false}); });
        co_await std::move(doing);
        co_return;
    }
    // A copy, because a load() running while a question is open may replace info_. A channel that
    // already has a user name skips the prompt and sends that name again.
    QString username = info_ ? info_->username : QString();
    if (username.isEmpty()) {
        auto asking = guard(this, common::prompt(this, t("channels.usernameRequired"), 33,
                                                 {.hint = t("channels.usernamePh")}));
        const std::optional<QString> typed = co_await std::move(asking);
        if (!typed) co_return;
        // Cleaned before the check, so the text that is matched is exactly the text that is sent.
        username = fenk::channels::cleanUsername(*typed);
        if (!fenk::channels::channelUsernameRe().match(username).hasMatch()) {
            common::toast(this, t("channels.usernamePh"));
            co_return;
        }
    }
    if (info_ && info_->convertedSeq > 0) {
        // Posts from its group days stay hidden, but the channel itself goes public.
        auto confirming = guard(this, common::confirm(this, t("channels.goPublicTitle"),
                                                      {.body = t("channels.goPublicWarn"),
                                                       .ok = t("channels.goPublicConfirm"),
                                                       .danger = true}));
        if (!co_await std::move(confirming)) co_return;
    }
    // The public state and the user name go in one call, so there is no moment between two
    // requests where the channel is public without its name.
    auto doing = update({}, [id, username] {
        return chats::im().biz().updateChannel(id, {.isPublic = true, .username = username});
    });
    co_await std::move(doing);
}

QCoro::Task<> ChannelInfoPage::usernameFlow() {
    const QString current = info_ ? info_->username : QString();
    auto asking = guard(this, common::prompt(this, t("channels.username"), 33,
                                             {.hint = t("channels.usernamePh"), .initial = current}));
    const std::optional<QString> typed = co_await std::move(asking);
    if (!typed) co_return;
    const QString username = fenk::channels::cleanUsername(*typed);
    // Compared after cleaning: an answer that differs from the current name only in what
    // cleanUsername() removes sends nothing.
    if (username == current) co_return;
    if (!fenk::channels::channelUsernameRe().match(username).hasMatch()) {
        common::toast(this, t("channels.usernamePh"));
        co_return;
    }
    const QString id = channelID_;
    auto doing = update(t("common.saved"), [id, username] {
        return chats::im().biz().updateChannel(id, {.username = username});
    });
    co_await std::move(doing);
}

QCoro::Task<> ChannelInfoPage::botFlow() {
    auto asking = guard(this, common::prompt(this, t("channels.addBot"), 40, {.hint = t("channels.botPh")}));
    const std::optional<QString> typed = co_await std::move(asking);
    if (!typed || typed->trimmed().isEmpty()) co_return;
    // The name is cleaned like a user name but not matched against channelUsernameRe(); if the
    // back end refuses it, run() shows the error.
    const QString bot = fenk::channels::cleanUsername(*typed);
    const QString id = channelID_;
    auto doing = update(t("channels.botAdded"), [id, bot] { return chats::im().biz().addChannelBot(id, bot); });
    co_await std::move(doing);
}

// Does not go through run(): the toast depends on the counts in the result, while run() takes a
// fixed text, and the page is not reloaded afterwards. Errors are therefore caught and shown here.
QCoro::Task<> ChannelInfoPage::inviteFlow() {
    Alive alive(this);
    QSet<QString> current;
    // Subscribers are left out of the picker, up to the first thousand of them.
    for (int offset = 0; offset < kInviteCap; offset += kInvitePage) {
        // Offsets run 0, 100, up to 900, so at most ten requests. A page of fewer than 100 ends
        // the loop early: with 250 subscribers the third request, at offset 200, brings 50 and is
        // the last.
        try {
            auto listing = chats::im().biz().channelMembers(channelID_, offset);
            const auto page = co_await std::move(listing);
            if (!alive) co_return;
            for (const auto& m : page) current.insert(QString::fromStdString(m.userID()));
            if (page.size() < size_t(kInvitePage)) break;
        } catch (...) {
            // A failed page is not reported. The list merely leaves people out of the picker, so
            // inviting goes on with what was read so far.
            break;
        }
    }
    if (!alive) co_return;
    auto& pick = groups::groupHooks().pickFriends;
    // The friend picker is a hook set from elsewhere; while it is unset, inviting does nothing.
    if (!pick) co_return;
    auto picking = guard(this, pick(this, t("channels.invite"), t("groupInfo.invite"), current));
    const std::optional<QStringList> picked = co_await std::move(picking);
    if (!picked || picked->isEmpty()) co_return;
    try {
        auto inviting = chats::im().biz().channelInvite(channelID_, *picked);
        const fenk::channels::ChannelInviteResult result = co_await std::move(inviting);
        if (!alive) co_return;
        // One waiting invitation is enough to choose the waiting text, which then gives that count
        // alone. With none waiting, joined and pending are added: 3 joined and 2 pending show as
        // 5.
        if (result.waiting >= 1)
            common::toast(this, t("channels.inviteWaiting", {{"n", result.waiting}}));
        else
            common::toast(this, t("channels.invited", {{"n", result.joined + result.pending}}));
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
}

// Two separate paths: others confirm, quit and close the page, while the owner is sent to the
// members page and stays in the channel.
QCoro::Task<> ChannelInfoPage::leaveFlow() {
    Alive alive(this);
    if (!owner()) {
        auto asking = guard(this, common::confirm(this, t("channels.leaveAsk"), {.ok = t("channels.leaveBtn"), .danger = true}));
        if (!co_await std::move(asking)) co_return;
        try {
            auto quitting = channelGroups().quitGroup(channelID_.toStdString());
            co_await std::move(quitting);
        } catch (...) {
            if (alive) common::toast(this, common::errText(std::current_exception()));
            co_return;
        }
        // run() is not used because it would reload a channel the user has just left. The check
        // has to come before navigator(), which belongs to the page; after the pop nothing touches
        // the page any more.
        if (!alive) co_return;
        if (Navigator* n = navigator()) split::popToFirstRoute(n);
        split::closePaneChat();
        co_return;
    }
    // The owner hands the channel over first.
    auto asking = guard(this, common::confirm(this, t("channels.leave"),
                                              {.body = t("channels.ownerCannotLeave"), .ok = t("channels.goTransfer")}));
    // The owner gets the same members page as the subscriber list row opens, with the role passed
    // along.
    if (co_await std::move(asking)) {
        auto pushing = nav::push(this, new groups::GroupMembersPage(channelID_, role(), channelMembersSource()));
        co_await std::move(pushing);
    }
    if (!alive) co_return;
    // Reloads whether or not the owner went on to the members page. If the back end now reports a
    // role below 100, the owner's rows go, and the next leave() takes the path above.
    auto reloading = load();
    co_await std::move(reloading);
}

// Ends like leaving does, and for the same reason avoids run(): a reload would ask for a channel
// that no longer exists. Nothing is sent before the confirmation, and a failure leaves the page
// open with the error's text.
QCoro::Task<> ChannelInfoPage::dissolveFlow() {
    Alive alive(this);
    auto asking = guard(this, common::confirm(this, t("channels.dissolve"),
                                              {.body = t("channels.dissolveAsk"), .ok = t("channels.dissolveBtn"),
                                               .danger = true}));
    if (!co_await std::move(asking)) co_return;
    try {
        auto dissolving = chats::im().biz().dissolveChannel(channelID_);
        co_await std::move(dissolving);
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
        co_return;
    }
    if (!alive) co_return;
    if (Navigator* n = navigator()) split::popToFirstRoute(n);
    split::closePaneChat();
}

}  // namespace fenk::ui::channel_ui

// The actions of the group info page; each reloads the page when it succeeded.
#include "ui/groups/group_info_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "api/records/group_records.h"
#include "im/session/im.h"
#include "imsdk/conversation_manager.h"
#include "imsdk/group_manager.h"
#include "imsdk/im_manager.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/groups/group_hooks.h"
#include "ui/groups/group_widgets.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/nav/split.h"
#include "ui/widgets/common.h"

namespace fenk::ui::groups {

using i18n::t;

namespace {

// The manager is looked up when an action runs, so the lambdas below need not hold a reference to
// it.
imsdk::GroupManager& infoGroups() {
    return chats::im().client().groupManager();
}

// The link dialog: selectable text and one OK button.
QWidget* linkDialog(const QString& url) {
    auto* box = new QWidget;
    box->setObjectName("linkDialog");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 16, 20, 12);
    auto* title = new QLabel(t("app.groups.groupInfoPage.linkCopied"));
    title->setFont(uiFont(17, 600));
    col->addWidget(title);
    auto* link = new QLabel(url);
    link->setObjectName("link");
    link->setWordWrap(true);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(link);
    auto* ok = new QPushButton(t("common.ok"));
    ok->setProperty("variant", "plain");
    // The button is also the context object of the connection, so the handler goes away together
    // with it.
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] { closeModal(ok, true); });
    col->addWidget(ok, 0, Qt::AlignRight);
    return box;
}

// The switches run their action for its effect; run() reports by itself.
QCoro::Task<> infoDiscard(QCoro::Task<bool> task) {
    // Turns the Task<bool> of run() into a task without a value. The task is taken by value, so
    // this frame keeps it alive while it is awaited.
    co_await std::move(task);
}

}  // namespace

// The action is taken by value on purpose: some callers pass a lambda that is itself a coroutine,
// and its captures live in the lambda object, not in the coroutine frame. Holding it here keeps
// those captures valid until the wait ends. A reference to the caller's temporary would dangle at
// the first suspension.
QCoro::Task<bool> GroupInfoPage::run(std::function<QCoro::Task<>()> action, QString doneText) {
    Alive alive(this);
    try {
        // The action is started inside the try block, so an exception thrown while it is being
        // started is reported like one from the awaited task.
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
        co_return false;
    }
    // The result describes the action, not the page: true is returned even when the page closed
    // meanwhile. A caller that goes on to use the page needs its own Alive check, as in
    // leaveFlow().
    if (!alive) co_return true;
    if (!doneText.isEmpty()) common::toast(this, doneText);
    // The page is not patched by hand after a change; load() fetches the values again and redraws
    // from them.
    auto reloading = load();
    co_await std::move(reloading);
    co_return true;
}

// These seven only start their flow and do not hand its result back. The questions, the request
// and the messages belong to the flow.
void GroupInfoPage::editName() { launch(this, nameFlow()); }
void GroupInfoPage::editNotice() { launch(this, noticeFlow()); }
void GroupInfoPage::invite() { launch(this, inviteFlow()); }
void GroupInfoPage::inviteLink() { launch(this, linkFlow()); }
void GroupInfoPage::convert() { launch(this, convertFlow()); }
void GroupInfoPage::leave() { launch(this, leaveFlow()); }
void GroupInfoPage::pickJoinMode() { launch(this, joinModeFlow()); }

void GroupInfoPage::setNotify(bool on) {
    // Without a loaded conversation the id is built from the group id, so group "42" gives
    // "sg_42". The switch therefore works even when load() found no conversation.
    const std::string cid = conv_ ? conv_->conversationID() : "sg_" + groupID_.toStdString();
    launch(this, infoDiscard(run([cid, on]() {
               // The switch maps to two values: on sends 0 and off sends 2.
               return chats::im().client().conversationManager().setConversation(cid, {{"recvMsgOpt", on ? 0 : 2}});
           })));
}

void GroupInfoPage::setPinned(bool on) {
    // The id is worked out now and captured by value, because a load() still in progress may
    // replace conv_.
    const std::string cid = conv_ ? conv_->conversationID() : "sg_" + groupID_.toStdString();
    launch(this, infoDiscard(run([cid, on]() {
               return chats::im().client().conversationManager().setConversation(cid, {{"isPinned", on}});
           })));
}

void GroupInfoPage::setMuteAll(bool on) {
    const std::string gid = groupID_.toStdString();
    launch(this, infoDiscard(run([gid, on]() { return infoGroups().changeGroupMute(gid, on); })));
}

void GroupInfoPage::setPublic(bool on) {
    const QString gid = groupID_;
    // The inner coroutine awaits the call and drops what it yields, which gives run() the
    // valueless task it expects. Its gid stays valid because run() holds the lambda.
    launch(this, infoDiscard(run([gid, on]() -> QCoro::Task<> {
               auto setting = chats::im().biz().setGroupPublic(gid, on);
               co_await std::move(setting);
           })));
}

void GroupInfoPage::setHistoryShown(bool shown) {
    const QString gid = groupID_;
    launch(this, infoDiscard(run([gid, shown]() -> QCoro::Task<> {
               // The switch says "shown" while the call takes "hidden", hence the negation:
               // setHistoryShown(true) sends false.
               auto setting = chats::im().biz().setGroupHistoryHidden(gid, !shown);
               co_await std::move(setting);
           })));
}

void GroupInfoPage::setMembersPin(bool on) {
    const QString gid = groupID_;
    launch(this, infoDiscard(run([gid, on]() -> QCoro::Task<> {
               auto setting = chats::im().biz().setGroupMembersPin(gid, on);
               co_await std::move(setting);
           })));
}

QCoro::Task<> GroupInfoPage::nameFlow() {
    const QString current = groupName();
    // The code after this wait uses members without an Alive check of its own, so the page's
    // lifetime here rests on guard().
    auto asking = guard(this, common::prompt(this, t("groupEdit.namePlaceholder"), 32, {.initial = current}));
    const std::optional<QString> name = co_await std::move(asking);
    // A dismissed prompt, an empty name and an unchanged name all end without a request. The
    // comparison uses the name as it was when the prompt opened, even if a reload changed it
    // since.
    if (!name || name->isEmpty() || *name == current) co_return;
    // Just the group id and the changed field are sent. The object is complete before run()
    // starts, so the lambda carries values and does not read the page.
    const Json info = {{"groupID", groupID_.toStdString()}, {"groupName", name->toStdString()}};
    auto doing = run([info]() { return infoGroups().setGroupInfo(info); }, t("common.saved"));
    co_await std::move(doing);
}

QCoro::Task<> GroupInfoPage::noticeFlow() {
    // editNotice() is public and can be called without the row, so the right that disables the row
    // is tested here too.
    if (!shows().noticeEditable) co_return;
    const QString current = notice();
    auto asking = guard(this, common::prompt(this, t("groupInfo.announcement"), 500, {.initial = current}));
    const std::optional<QString> text = co_await std::move(asking);
    // An empty notice is allowed: it clears the notice.
    if (!text || *text == current) co_return;
    const Json info = {{"groupID", groupID_.toStdString()}, {"notification", text->toStdString()}};
    auto doing = run([info]() { return infoGroups().setGroupInfo(info); }, t("app.groups.groupInfoPage.published"));
    co_await std::move(doing);
}

// Collects the current members, lets the user pick friends outside that set, invites them and
// reloads. It does not go through run(), because the success text comes from the reply and the
// reload also follows a failed invitation.
QCoro::Task<> GroupInfoPage::inviteFlow() {
    Alive alive(this);
    QSet<QString> current;
    try {
        // Every member, page by page, so a large group offers none of them again.
        for (int offset = 0;; offset += kInvitePage) {
            // The offset moves by whole pages, and a page shorter than 500 ends the loop. With
            // 1200 members the pages hold 500, 500 and 200. With exactly 1000 a third, empty page
            // is needed to find the end.
            auto listing = infoGroups().getGroupMemberList(groupID_.toStdString(), 0, offset, kInvitePage);
            const auto page = co_await std::move(listing);
            // Checked on each round, because the next request reads groupID_ from the page.
            if (!alive) co_return;
            for (const auto& m : page) current.insert(QString::fromStdString(m.userID()));
            if (page.size() < size_t(kInvitePage)) break;
        }
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
        // An incomplete member list ends the flow, since the picker would otherwise offer people
        // who are already in the group.
        co_return;
    }
    auto& pick = groupHooks().pickFriends;
    if (!pick) co_return;
    auto picking = guard(this, pick(this, t("groupInfo.inviteMembers"), t("groupInfo.invite"), current));
    const std::optional<QStringList> picked = co_await std::move(picking);
    if (!picked || picked->isEmpty()) co_return;
    try {
        auto inviting = chats::im().biz().inviteToGroup(groupID_, *picked);
        const api::InviteResult result = co_await std::move(inviting);
        if (alive) common::toast(this, result.message());
    } catch (...) {
        if (alive)
            common::toast(this, t("groupInfo.inviteFailed", {{"err", common::errText(std::current_exception())}}));
    }
    if (!alive) co_return;
    auto reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<> GroupInfoPage::linkFlow() {
    // The keys are validity in hours, carried as text: 24 is one day, 168 is 7 days, 720 is 30
    // days, and 0 stands for no expiry.
    auto picking = guard(this, pickInSheet(this, t("app.groups.groupInfoPage.linkValidity"),
                                           {{"24", t("im.mute.day1")},
                                            {"168", t("app.groups.groupInfoPage.days7")},
                                            {"720", t("app.groups.groupInfoPage.days30")},
                                            {"0", t("groupInviteLink.forever")}}));
    const std::optional<QString> hours = co_await std::move(picking);
    if (!hours) co_return;
    Alive alive(this);
    QString url;
    try {
        auto creating = chats::im().biz().createInvite(groupID_, hours->toInt());
        const Json reply = co_await std::move(creating);
        const auto it = reply.find("url");
        // A reply without a non-empty "url" string is thrown into the catch below, so it gives the
        // same message as a failed request and leaves the clipboard untouched.
        if (it == reply.end() || !it->is_string() || it->get<std::string>().empty())
            throw std::runtime_error("no link in the reply");
        url = QString::fromStdString(it->get<std::string>());
    } catch (...) {
        if (alive)
            common::toast(this,
                          t("app.groups.groupInfoPage.genFailed", {{"err", common::errText(std::current_exception())}}));
        co_return;
    }
    if (!alive) co_return;
    // The copy comes first because the dialog opened next already tells the user that the link was
    // copied.
    QGuiApplication::clipboard()->setText(url);
    auto showing = showDialog<bool>(this, linkDialog(url));
    co_await std::move(showing);
}

QCoro::Task<> GroupInfoPage::convertFlow() {
    auto asking = guard(this, common::confirm(this, t("channels.convert"),
                                              {.body = t("channels.convertWarn"), .ok = t("channels.convertBtn"),
                                               .danger = true}));
    if (!co_await std::move(asking)) co_return;
    const QString gid = groupID_;
    // The reload in run() reads the group's channel mark again, so a converted group can turn into
    // the channel view without navigation from here.
    auto doing = run(
        [gid]() -> QCoro::Task<> {
            auto converting = chats::im().biz().convertToChannel(gid);
            co_await std::move(converting);
        },
        t("channels.converted"));
    co_await std::move(doing);
}

QCoro::Task<> GroupInfoPage::leaveFlow() {
    // The role is read once, before the question. A reload while the dialog is open can therefore
    // not make the user confirm quitting and then dismiss the group, or the reverse.
    const bool owner = facts_.myRole == group_rules::kOwner;
    auto asking = guard(this, owner ? common::confirm(this, t("app.groups.groupInfoPage.dismissTitle"),
                                                      {.body = t("app.groups.groupInfoPage.dismissBody"),
                                                       .ok = t("groupInfo.dismissBtn"),
                                                       .danger = true})
                                    : common::confirm(this, t("app.groups.groupInfoPage.quitTitle"),
                                                      {.ok = t("groupInfo.quitBtn"), .danger = true}));
    if (!co_await std::move(asking)) co_return;
    Alive alive(this);
    const std::string gid = groupID_.toStdString();
    auto doing = run([gid, owner]() { return owner ? infoGroups().dismissGroup(gid) : infoGroups().quitGroup(gid); });
    const bool done = co_await std::move(doing);
    // Both tests are needed: a failure has already been reported and keeps the page open, while a
    // success can still come back after the page was destroyed.
    if (!done || !alive) co_return;
    // Popping may destroy this page, so the statement after it calls a free function and reads no
    // member.
    if (Navigator* n = navigator()) split::popToFirstRoute(n);
    split::closePaneChat();
}

QCoro::Task<> GroupInfoPage::joinModeFlow() {
    if (!shows().joinModeEnabled) co_return;
    QList<SheetChoice> choices;
    // The sheet works with text keys, so each option's number is written as decimal text here and
    // turned back with toInt() once picked.
    for (const auto& o : group_rules::verifyOptions()) choices.append({QString::number(o.value), t(o.key)});
    auto picking = guard(this, pickInSheet(this, {}, choices));
    const std::optional<QString> value = co_await std::move(picking);
    if (!value) co_return;
    const Json info = {{"groupID", groupID_.toStdString()}, {"needVerification", value->toInt()}};
    auto doing = run([info]() { return infoGroups().setGroupInfo(info); });
    co_await std::move(doing);
}

}  // namespace fenk::ui::groups

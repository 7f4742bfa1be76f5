// The group behind a group chat: its record, my membership, role and mute,
// a channel's record, and what the composer and the rows take from them.
#include "ui/chat/chat_page.h"

#include "api/biz_api.h"
#include "im/channels/channel_messages.h"
#include "im/kinds/kind_hooks.h"
#include "im/pipeline/group_admins.h"
#include "im/session/im.h"
#include "imsdk/im_error.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"

namespace fenk::ui::chat {

namespace {
// The IM core's error code for a caller who is not a member of the group.
const std::string kNotAMemberCode = "10005";
}  // namespace

void ChatPage::reloadGroup() {
    if (ids_.isGroup()) launch(this, _loadGroup());
}

QCoro::Task<> ChatPage::_loadGroup() {
    Alive alive(this);
    auto ready = _im.untilReady();
    co_await std::move(ready);
    if (!alive) co_return;
    const std::string gid = conv_.groupID();
    try {
        auto groupsTask = _im.client().groupManager().getGroupsInfo({gid});
        const auto groups = co_await std::move(groupsTask);
        // The chat may have closed meanwhile: who() reads the page.
        if (!alive) co_return;
        std::vector<imsdk::ImGroupMember> members;
        try {
            auto membersTask =
                _im.client().groupManager().getGroupMembersInfo(gid, {who().me.toStdString()});
            members = co_await std::move(membersTask);
        } catch (const imsdk::ImError& e) {
            // The core refuses member lookups of a group I left or was removed
            // from: that is the answer "not a member", not a failure.
            if (e.code() != kNotAMemberCode) throw;
        }
        if (!alive) co_return;
        gs_.record = groups.empty() ? std::nullopt : std::optional(groups.front());
        const QString ex = gs_.record ? QString::fromStdString(gs_.record->text("ex")) : QString();
        gs_.channel = gs_.record && kinds::hookIsChannelEx(ex.isEmpty() ? std::nullopt : std::optional(ex));
        gs_.notMember = members.empty() || (gs_.record && gs_.record->integer("status") == 2);
        gs_.myRole = members.empty() ? 0 : members.front().roleLevel();
        gs_.muteUntil = members.empty() ? 0 : members.front().integer("muteEndTime");
        // An admin's rights (revoking others' messages, pinning) come with the
        // group, so the menu offers only what the server allows.
        if (gs_.myRole >= admin_rights::kAdminLevel && gs_.myRole < admin_rights::kOwnerLevel) {
            auto admins = GroupAdmins::I().load(QString::fromStdString(gid));
            co_await std::move(admins);
            if (!alive) co_return;
        }
        rebuildRows();
        refreshComposer();
        // The composer opens again by itself when my mute ends.
        _muteTimer.cancel();
        const qint64 now = Clock::I().nowMs();
        if (gs_.muteUntil > now) {
            _muteTimer = Clock::I().singleShot(gs_.muteUntil - now + kMuteEndSlackMs, this, [this] {
                if (!isOpen(this)) return;
                rebuildRows();
                refreshComposer();
            });
        }
        // My admin rights decide the menu's delete and pin entries.
        if (gs_.myRole == imsdk::kRoleAdmin) {
            auto rights = GroupAdmins::I().load(QString::fromStdString(gid));
            co_await std::move(rights);
            if (!alive) co_return;
        }
        // A channel's record tells which member notices predate the channel.
        if (gs_.channel && !gs_.channelInfo) {
            auto reading = _im.biz().channelInfo(QString::fromStdString(gid));
            const Json record = co_await std::move(reading);
            if (!alive) co_return;
            gs_.channelInfo = channels::ChannelInfo::fromJson(record);
            rebuildRows();
        }
    } catch (...) {
        // The fields keep their values; the next group change tries again.
    }
}

std::optional<QString> ChatPage::disabledReason() const {
    if (!ids_.isGroup()) {
        if (conv_.userID() == "fenknotice") return i18n::t("chat.noticeNoReply");
        return std::nullopt;
    }
    if (gs_.notMember)
        return i18n::t(gs_.record && gs_.record->integer("status") == 2 ? "app.chat.chatPage.groupDismissed"
                                                                       : "app.chat.chatPage.notInGroup");
    if (gs_.muteUntil > Clock::I().nowMs()) return i18n::t("chat.muteMe");
    // A channel takes posts from its admins only.
    if (gs_.channel && gs_.myRole < 60) return i18n::t("channels.onlyAdmins");
    if (gs_.record && gs_.record->integer("status") == 3 && gs_.myRole < 60 && !gs_.channel)
        return i18n::t("app.chat.chatPage.muteAllOnly");
    return std::nullopt;
}

}  // namespace fenk::ui::chat

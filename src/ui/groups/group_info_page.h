#pragma once
// One group's information and settings: face, name, member count and notice
// for everyone; personal switches, shortcuts, a member preview and invites
// for members; a management section for admins and the owner, each control
// enabled by the viewer's admin rights (group_rules::infoShows). Reloads
// after every action; the server decides in the end.
#include "imsdk/im_types.h"
#include "ui/groups/group_rules.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>
#include <QSet>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace fenk::ui::groups {

class GroupInfoPage : public Page {
    Q_OBJECT
public:
    explicit GroupInfoPage(QString groupID, QWidget* parent = nullptr);

    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    const group_rules::InfoFacts& facts() const { return facts_; }
    group_rules::InfoShows shows() const { return group_rules::infoShows(facts_); }
    const std::optional<imsdk::ImGroup>& group() const { return group_; }
    int previewCount() const { return int(preview_.size()); }

    // The actions, also reachable from tests. Each reports through a toast.
    void editName();
    void editNotice();
    void invite();
    void inviteLink();
    void convert();
    void leave();
    void setNotify(bool on);
    void setPinned(bool on);
    void setMuteAll(bool on);
    void pickJoinMode();
    void setPublic(bool on);
    void setHistoryShown(bool shown);
    void setMembersPin(bool on);

    // How many members the invite picker collects per page.
    static constexpr int kInvitePage = 500;
    static constexpr int kPreviewCount = 8;

private:
    // Runs one action; on success the optional toast, then a reload; on
    // failure the error's toast. True when it succeeded.
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> action, QString doneText = {});
    QCoro::Task<> nameFlow();
    QCoro::Task<> noticeFlow();
    QCoro::Task<> inviteFlow();
    QCoro::Task<> linkFlow();
    QCoro::Task<> convertFlow();
    QCoro::Task<> leaveFlow();
    QCoro::Task<> joinModeFlow();
    QCoro::Task<> openAndReload(QWidget* page);
    void rebuild();
    void addMemberRows(QVBoxLayout* col, const group_rules::InfoShows& s);
    void addManageRows(QVBoxLayout* col, const group_rules::InfoShows& s);
    QString groupName() const;
    QString notice() const;

    QString groupID_, me_;
    std::optional<imsdk::ImGroup> group_;
    std::optional<imsdk::ImConversation> conv_;
    std::vector<imsdk::ImGroupMember> preview_;
    group_rules::InfoFacts facts_{.isMember = true};
    bool loaded_ = false;
    QToolButton* editButton_ = nullptr;
};

// The join requests of one group, accepted or rejected by an admin.
class GroupApplicationsPage : public Page {
    Q_OBJECT
public:
    explicit GroupApplicationsPage(QString groupID, QWidget* parent = nullptr);
    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    int count() const { return int(apps_.size()); }
    void handle(int index, bool accept);

private:
    QCoro::Task<> handleFlow(QString userID, bool accept);
    void rebuild();
    QString groupID_;
    std::vector<Json> apps_;
    QSet<QString> busy_;  // applicants whose answer is on its way
    bool loaded_ = false;
};

}  // namespace fenk::ui::groups

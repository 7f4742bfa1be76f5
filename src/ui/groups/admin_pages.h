#pragma once
// A group's admins: the list with the entry to add one, one admin's rights
// and title (also promoting a member and dismissing an admin), and the
// chooser of the member to promote. The same pages serve channels through
// their own source.
#include "ui/groups/admins_source.h"
#include "ui/groups/member_pager.h"
#include "ui/kit/page.h"

#include <QList>

class QLineEdit;
class QVBoxLayout;

namespace fenk::ui::groups {

class MemberListView;

class GroupAdminsPage : public Page {
    Q_OBJECT
public:
    GroupAdminsPage(QString groupID, int myRole, AdminsSource source, QWidget* parent = nullptr);
    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    const QList<GroupAdmin>& admins() const { return admins_; }
    AdminRights mine() const;
    // Opens the rights page, or the profile where the rights page is not the viewer's to open.
    void open(int index);
    void add();

private:
    QCoro::Task<> rightsFlow(QString userID);
    QCoro::Task<> addFlow();
    void rebuild();
    QString groupID_;
    int myRole_;
    AdminsSource source_;
    QList<GroupAdmin> admins_;
    QHash<QString, imsdk::ImGroupMember> infos_;
    bool loaded_ = false;
};

class AdminRightsPage : public Page {
    Q_OBJECT
public:
    AdminRightsPage(QString groupID, QString userID, int myRole, AdminsSource source, QWidget* parent = nullptr);
    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    bool mayEdit() const;
    bool targetIsOwner() const;
    bool targetIsAdmin() const;
    const AdminRights& edited() const { return edited_; }
    void setRight(const QString& flag, bool on);
    void setTitleText(const QString& text);
    void save();
    void dismiss();

private:
    QCoro::Task<> saveFlow();
    QCoro::Task<> dismissFlow();
    void rebuild();
    QString name() const;
    QString groupID_, userID_;
    int myRole_;
    AdminsSource source_;
    std::optional<imsdk::ImGroupMember> member_;
    std::optional<GroupAdmin> record_;
    AdminRights mine_{}, edited_{};
    QString title_;
    bool loaded_ = false, saving_ = false;
    QWidget* saveButton_ = nullptr;
};

class PickMemberPage : public Page {
    Q_OBJECT
public:
    PickMemberPage(QString groupID, AdminsSource source, QWidget* parent = nullptr);
    QCoro::Task<> more();
    void search(const QString& text);
    const MemberPager& pager() const { return pager_; }
    MemberListView* list() const { return list_; }

private:
    void refreshRows();
    QString groupID_;
    AdminsSource source_;
    MemberPager pager_;
    QLineEdit* searchField_;
    MemberListView* list_;
};

}  // namespace fenk::ui::groups

#pragma once
// Every member of a group (or channel) in pages of 100, with a name search,
// mute marks and role labels; a click opens the member action sheet, after
// which the list starts again with the viewer's fresh role.
#include "ui/groups/admins_source.h"
#include "ui/groups/member_pager.h"
#include "ui/kit/page.h"

class QLineEdit;

namespace fenk::ui::groups {

class MemberListView;

// The name search field of the member lists.
QLineEdit* memberSearchField(QWidget* owner);

class GroupMembersPage : public Page {
    Q_OBJECT
public:
    GroupMembersPage(QString groupID, int myRole, AdminsSource source, QWidget* parent = nullptr);

    QCoro::Task<> more();
    void search(const QString& text);
    QCoro::Task<> reset();
    int myRole() const { return myRole_; }
    const MemberPager& pager() const { return pager_; }
    MemberListView* list() const { return list_; }

private:
    void refreshRows();
    QString groupID_;
    int myRole_;
    AdminsSource source_;
    MemberPager pager_;
    QLineEdit* searchField_;
    MemberListView* list_;
};

}  // namespace fenk::ui::groups

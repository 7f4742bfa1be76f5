#pragma once
// Invitations into groups that wait for my consent: agree (join the group
// and open its chat) or decline each. Loads when opened, when the app comes
// back to the front, when the list is pulled down (scrolled up past its top)
// and after every answer; each successful load also sets Im's pending count.
// An invitation being answered ignores further presses.
#include "api/records/group_records.h"
#include "ui/contacts/list_page.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QSet>

namespace fenk::ui::groups {

namespace group_invites {
// "09:05" today, else "groupInvites.dateTime" with the month, day and clock time.
QString when(const QDateTime& createdAt, const QDateTime& now);
}  // namespace group_invites

class GroupInvitesPage : public contacts::ListPage {
    Q_OBJECT
public:
    explicit GroupInvitesPage(QWidget* parent = nullptr);
    ~GroupInvitesPage() override;

    QCoro::Task<> load();
    const QList<api::GroupInvite>& invites() const { return invites_; }
    bool failed() const { return failed_; }
    bool busy(const QString& id) const { return busy_.contains(id); }
    // Agrees to (true) or declines the invitation of a row.
    void answer(int row, bool accept);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> handle(api::GroupInvite invite, bool accept);
    void rebuild();

    QList<api::GroupInvite> invites_;
    bool failed_ = false;
    bool loading_ = false;
    QSet<QString> busy_;
    int lifecycleObserver_ = -1;
};

}  // namespace fenk::ui::groups

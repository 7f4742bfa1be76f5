#pragma once
// Admin rights in groups: the six rights on top of the IM core's role levels
// (20 member, 60 admin, 100 owner), and a per-group cache of the admin list.
#include "api/records/group_admin.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace fenk {

namespace admin_rights {
constexpr qint64 kAdminLevel = 60;
constexpr qint64 kOwnerLevel = 100;

AdminRights owner();         // all six
AdminRights member();        // none
AdminRights adminDefault();  // all but appointing admins
// The flag of a JSON key; false for any other name.
bool get(const AdminRights& r, const QString& name);
// A copy with one key set; another name changes nothing.
AdminRights withRight(const AdminRights& r, const QString& name, bool value);
}  // namespace admin_rights

size_t qHash(const AdminRights& r, size_t seed = 0);

class GroupAdmins : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<QList<GroupAdmin>>(QString groupID)>;

    explicit GroupAdmins(Fetch fetch, QObject* parent = nullptr);
    // The single instance; fetches through the operation given to setDefaultFetch.
    static GroupAdmins& I();
    static void setDefaultFetch(Fetch fetch);
    static void resetInstance();  // tests

    // Fetches and stores the list; on any error keeps the old one. Answers the
    // stored list (empty when none was ever stored).
    QCoro::Task<QList<GroupAdmin>> load(QString groupID);
    std::optional<QList<GroupAdmin>> of(const QString& groupID) const;
    AdminRights rights(const QString& groupID, qint64 roleLevel, const QString& userID) const;
    QString title(const QString& groupID, const QString& userID) const;
    // Forgets every group (another account signed in).
    void reset();

signals:
    void changed();

private:
    const GroupAdmin* find(const QString& groupID, const QString& userID) const;

    Fetch fetch_;
    QHash<QString, QList<GroupAdmin>> byGroup_;
    quint64 gen_ = 0;  // raised by reset: answers for the previous account are dropped
};

}  // namespace fenk

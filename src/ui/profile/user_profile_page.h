#pragma once
// One user's profile: a friend, a stranger, a bot, oneself or a service
// account. Loads its facts from the IM core and the back end once on opening
// and again after each friend, remark and block action, and offers what
// profile_rules allows. Also the nudge question the chat screen asks too.
#include "ui/kit/page.h"
#include "ui/profile/profile_rules.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QVBoxLayout;

namespace fenk::ui::profile {

class UserProfilePage : public Page {
    Q_OBJECT
public:
    explicit UserProfilePage(QString userID, QWidget* parent = nullptr);

    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    const profile_rules::ProfileFacts& facts() const { return facts_; }
    profile_rules::ProfileShows shows() const;
    QString name() const;
    QString username() const { return username_; }
    qint64 uid() const { return uid_; }
    bool nudging() const { return nudging_; }

    // The actions, also reachable from tests.
    void addFriend();
    void setRemark();
    void toggleBlock();
    void deleteFriend();
    void nudge();

private:
    QCoro::Task<> doAction(std::function<QCoro::Task<>()> action, QString doneText);
    QCoro::Task<> addFriendFlow();
    QCoro::Task<> remarkFlow();
    QCoro::Task<> blockFlow();
    QCoro::Task<> deleteFlow();
    QCoro::Task<> nudgeFlow();
    void rebuild();

    QString userID_;
    profile_rules::ProfileFacts facts_;
    QString nickname_, faceURL_, username_, botAbout_;
    qint64 uid_ = 0;
    bool loaded_ = false, nudging_ = false, haveUser_ = false;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

// Checks whether a nudge may go to the user, asks, and sends it; every
// failure ends in a toast on context (when it is still open).
QCoro::Task<> askNudge(const QWidget* context, QString userID, QString name);

}  // namespace fenk::ui::profile

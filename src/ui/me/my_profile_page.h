#pragma once
// My profile: avatar, nickname and user name, and the bound login methods
// with entries into the contact edit page. Nickname and avatar live in the
// IM core's self profile; the user name and identity on the back end.
#include <qcoro/qcorotask.h>
#include <QDateTime>

#include <optional>

#include "services/account.h"
#include "ui/me/me_page.h"

namespace fenk {
class Im;
}

namespace fenk::ui::me {

class MyProfilePage : public MePage {
    Q_OBJECT
public:
    explicit MyProfilePage(Im& im, QWidget* parent = nullptr);

    QString username() const { return username_; }
    std::optional<QDateTime> nextChange() const { return nextChange_; }

private:
    void rebuildRows();
    QCoro::Task<> load();
    QCoro::Task<> loadIdentity();
    QCoro::Task<> editName();
    QCoro::Task<> editUsername();
    QCoro::Task<> editContact(bool isEmail);

    Im& im_;
    QString username_;
    std::optional<QDateTime> nextChange_;
    std::optional<MyIdentity> identity_;
};

// True, after the "connecting" toast, while the IM login is not ready.
bool profileNotReady(const QWidget* context, Im& im);
// Lets the user pick a picture and makes it the own avatar.
QCoro::Task<> changeMyAvatar(QWidget* context);
QCoro::Task<> changeMyAvatar(QWidget* context, Im& im);

// Texts of the user-name rules.
QString withoutOneAt(const QString& text);
QString usernameLimitedText(const QDateTime& next, const QString& every);
QString usernameHint(const QString& every);

}  // namespace fenk::ui::me

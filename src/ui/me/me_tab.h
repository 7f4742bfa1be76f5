#pragma once
// The Me tab: the signed-in user's header, one row per settings area, four
// tiles, the contact service and signing out. Every row is one MeEntry and
// one dispatcher (open) turns an entry into its page or flow.
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <optional>

#include "services/account.h"
#include "services/session_store.h"

class QVBoxLayout;

namespace fenk {
class Im;
}

namespace fenk::ui::me {

enum class MeEntry {
    switchAccount, posts, collection, notebook, vault, us, privacy, account, notify, lang,
    chat, tabBar, service, about, logout,
};

// The fixed view key of the entry's row or tile ("me-privacy").
QString meEntryKey(MeEntry entry);
// The switch-account row's second line for a number of saved accounts.
QString meSwitchAccountSub(int savedAccounts);
// The privacy row's badge text: none for 0, "99+" above 99.
QString meInviteBadge(int pending);
// The account that signing out switches to: the first saved one of another
// user that still has a token.
std::optional<Session> meNextAccount(const QList<Session>& saved, const QString& currentUserID);

class MeHeader;

class MeTab : public QWidget {
    Q_OBJECT
public:
    explicit MeTab(Im& im, QWidget* parent = nullptr);
    ~MeTab() override;

    void open(MeEntry entry);
    // Rebuilds the list under the header (texts, values, badges).
    void rebuild();

    QString versionText() const { return version_; }
    qint64 uid() const { return uid_; }

private:
    void buildList();
    QWidget* row(MeEntry entry);
    void refreshHeader();
    QString accountLabel() const;
    QCoro::Task<> start();
    QCoro::Task<> loadUid();
    QCoro::Task<> loadIdentity();
    QCoro::Task<> pushAndRebuild(QWidget* page);
    QCoro::Task<> openProfile();
    QCoro::Task<> logout();
    QCoro::Task<> contactService();

    Im& im_;
    MeHeader* header_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QString version_;
    qint64 uid_ = 0;
    std::optional<MyIdentity> identity_;
    int lifecycleId_ = -1;
};

// The tab as the home window creates it.
QWidget* createMeTabBody(QWidget* parent);

}  // namespace fenk::ui::me

#pragma once
// One channel's information and management. Everyone sees its picture, name,
// user name, subscribers and introduction, the notifications switch, shared
// media, the public link, report and leave; admins (60) the management
// section; the owner (100) also admins, bots, the public state and user name,
// invitation requests and dissolving. Rows follow the role the back end
// reports; the back end checks every change again.
#include "api/records/channel_records.h"
#include "imsdk/im_types.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace fenk::ui::channel_ui {

class ChannelInfoPage : public Page {
    Q_OBJECT
public:
    static constexpr int kAdmin = 60, kOwner = 100;
    static constexpr int kInvitePage = 100, kInviteCap = 1000;

    explicit ChannelInfoPage(QString channelID, QWidget* parent = nullptr);

    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    const std::optional<fenk::channels::ChannelInfo>& info() const { return info_; }
    const QList<fenk::channels::ChannelInviteRequest>& requests() const { return requests_; }
    int role() const { return info_ ? int(info_->role) : 0; }
    bool admin() const { return info_ && info_->role >= kAdmin; }
    bool owner() const { return info_ && info_->role >= kOwner; }
    // The public link when the channel is public and has a user name.
    std::optional<QString> link() const;

    // The actions of the rows (also reached by tests); each reports by toast
    // and reloads the page after a success.
    void editName();
    void editFace();
    void editIntro();
    void setNotify(bool on);
    void setSign(bool on);
    void setComments(bool on);
    void setCommentFold(bool on);
    void setPublic(bool on);
    void editUsername();
    void addBot();
    void invite();
    void resolveRequest(const QString& requestID, bool approve);
    void leave();
    void dissolve();
    void copyLink();

    // The channel's scheduled posts page (built with the scheduled posts); unset: no row.
    static std::function<QWidget*(const QString& channelID)>& scheduledPageHook();

private:
    // Runs one change: the success text, then a reload; the error's text on failure.
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> action, QString doneText = {});
    QCoro::Task<> update(QString doneText, std::function<QCoro::Task<Json>()> call);
    QCoro::Task<> nameFlow();
    QCoro::Task<> faceFlow();
    QCoro::Task<> introFlow();
    QCoro::Task<> publicFlow(bool on);
    QCoro::Task<> usernameFlow();
    QCoro::Task<> botFlow();
    QCoro::Task<> inviteFlow();
    QCoro::Task<> leaveFlow();
    QCoro::Task<> dissolveFlow();
    QCoro::Task<> openAndReload(QWidget* page);
    void rebuild();
    void addManageRows(QVBoxLayout* col);
    void addRequestRows(QVBoxLayout* col);
    QString groupName() const;
    QString intro() const;

    QString channelID_;
    std::optional<imsdk::ImGroup> group_;
    std::optional<imsdk::ImConversation> conv_;
    std::optional<fenk::channels::ChannelInfo> info_;
    QList<fenk::channels::ChannelInviteRequest> requests_;
    bool loaded_ = false;
    QToolButton* editButton_ = nullptr;
};

}  // namespace fenk::ui::channel_ui

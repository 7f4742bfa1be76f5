#pragma once
// The comments of one channel post: the post with its reactions on top, the
// comments newest first in pages of 50 (the next page when the list nears
// its end), each with its quote chain, reactions, reply and its menu
// (reply, delete, ban, report), and the composer at the bottom. Everything
// is painted by one list; reactions show at once and roll back on failure.
#include "im/channels/channel_interact.h"
#include "api/records/channel_records.h"
#include "imsdk/im_types.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace fenk {
class Im;
}

namespace fenk::ui::channel_ui {

class CommentList;

struct CommentsSetup {
    QString groupID{};
    qint64 seq = 0;
    imsdk::ImMessage post{};
    std::optional<channels::ChannelStat> stat{};
    QString channelName{}, channelFace{};
};

class CommentsPage : public Page {
    Q_OBJECT
public:
    static constexpr int kMaxChars = 1000;
    static constexpr int kPagingReachPx = 300;

    CommentsPage(Im& im, CommentsSetup setup, QWidget* parent = nullptr);

    QCoro::Task<> _load(bool more = false);
    QCoro::Task<> _loadStat();
    QCoro::Task<> _send();
    void _reply(const QString& commentID);
    QCoro::Task<> _menu(QString commentID, QPoint globalPos);
    QCoro::Task<> _reactPost(QString emoji);
    QCoro::Task<> _reactComment(QString commentID, QString emoji);
    bool _canDelete(const channels::ChannelComment& c) const;
    bool _canBan(const channels::ChannelComment& c) const;
    // The entries of a comment's menu, in order ("reply", "delete", "ban", "report").
    QStringList menuEntries(const channels::ChannelComment& c) const;

    const channels::CommentFeed& feed() const { return feed_; }
    const channels::ChannelStat& stat() const { return stat_; }
    bool open() const { return open_; }
    qint64 role() const { return role_; }
    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }
    bool pageBusy() const { return pageBusy_; }
    bool sending() const { return sending_; }
    const std::optional<channels::ChannelComment>& replyTarget() const { return replyTo_; }
    QLineEdit* field() const { return field_; }
    CommentList* list() const { return list_; }
    const CommentsSetup& setup() const { return setup_; }
    // The signed-in user, read when asked.
    QString me() const;

signals:
    void changed();

private:
    void rebuild();
    void maybePage();
    const channels::ChannelComment* find(const QString& id) const;

    Im& im_;
    CommentsSetup setup_;
    channels::CommentFeed feed_;
    channels::ChannelStat stat_;
    bool open_ = false, loaded_ = false, failed_ = false, pageBusy_ = false, sending_ = false;
    qint64 role_ = 0;
    std::optional<channels::ChannelComment> replyTo_;

    CommentList* list_ = nullptr;
    QWidget* composer_ = nullptr;
    QLabel* barText_ = nullptr;
    QWidget* replyLine_ = nullptr;
    QLabel* replyLabel_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* send_ = nullptr;
};

}  // namespace fenk::ui::channel_ui

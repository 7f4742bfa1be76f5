#pragma once
// The chat screen's channel side: the channel record, which posts on screen
// the user has seen (swept 400 ms after the list settles, reported as one
// high-water mark a second at most), the counters of the posts on screen
// (at most every 15 s, at once for a post without any), the tail drawn under
// each post, reactions to posts, the mute bar that replaces the composer of
// a plain subscriber, and the ways into comments and scheduled posts.
#include "engine/clock.h"
#include "im/channels/channel_interact.h"
#include "api/records/channel_records.h"
#include "imsdk/im_types.h"
#include "ui/chat/feature/chat_feature.h"

#include <qcoro/qcorotask.h>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QPushButton;

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::channel {

// What the comments page of a post is opened with.
struct CommentsArgs {
    QString groupID{};
    qint64 seq = 0;
    imsdk::ImMessage post{};
    std::optional<channels::ChannelStat> stat{};
    QString channelName{}, channelFace{};
};

// Pages the channel screens build; the app sets them (src/app/channel_wiring.cpp).
struct ChannelPostHooks {
    std::function<QWidget*(const CommentsArgs& args)> commentsPage;
    // The channel's scheduled posts; onDraftUsed runs when the draft was scheduled.
    std::function<QWidget*(const QString& groupID, const QString& draft, std::function<void()> onDraftUsed)>
        scheduledPage;
};
ChannelPostHooks& channelPostHooks();

class ChannelPosts : public QObject, public ChatFeature {
    Q_OBJECT
public:
    static constexpr int kSweepMs = 400;
    static constexpr qint64 kStatsEveryMs = 15'000;
    static constexpr int kRefreshMs = 8'000;
    // Holding the like chip of a latest comment this long opens the reaction set.
    static constexpr int kHoldMs = 500;

    explicit ChannelPosts(ChatPage& page);
    ~ChannelPosts() override;
    static ChannelPosts* of(const ChatPage* page);

    void fillRow(const imsdk::ImMessage& m, RowState& s) const override;
    bool rowAction(const QString& key, const RowHit& hit) override;
    // A channel's admins schedule posts through the channel's own list.
    void fillComposer(ComposerArgs& a) override;
    void closing() override { dispose(); }

    QCoro::Task<> _loadChannel();
    QCoro::Task<> _refreshChannel(bool force = false);
    void _sweepSoon();
    void _sweepNow();
    void _openComments(const imsdk::ImMessage& post);
    QCoro::Task<> _reactPost(qint64 seq, QString emoji);
    // A reaction to one of the latest comments under a post: shown at once,
    // taken back when refused.
    QCoro::Task<> _reactLatest(qint64 seq, QString commentID, QString emoji);
    // Opens the channel's scheduled posts with the composer's text as the draft.
    void openScheduled(bool withDraft);
    // The chat is a channel and I am one of its admins.
    bool _channelAdmin() const;
    // The mute bar replaces the composer: a member who may not post.
    bool muteBarShown() const;
    QCoro::Task<> toggleMute();

    const std::optional<channels::ChannelInfo>& channel() const { return channel_; }
    const QMap<qint64, channels::ChannelStat>& postStats() const { return postStats_; }
    channels::ViewBatcher* views() const { return views_; }
    qint64 statsAt() const { return statsAt_; }
    // Seqs of the channel posts on screen.
    QList<qint64> _visibleSeqs() const;
    void dispose();
    // The latest comment whose reactions are under the pointer: "<row key>\n<comment id>", "" for none.
    QString hoveredComment() const { return hoverKey_.isEmpty() ? QString() : hoverKey_ + '\n' + hoverComment_; }
    // Shows the mute bar in place of the composer when it applies.
    void refreshBar();

signals:
    void statsChanged();

protected:
    // The pointer over the latest comments' reactions, and holding a like chip there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHover(const QString& key, const QString& commentID);
    // The hold on a like chip lasted: the reaction set opens at the press.
    void holdDone();
    const imsdk::ImMessage* messageOf(const QString& key) const;
    QString groupID() const;
    void redrawPost(qint64 seq);
    // Asks the counters of seqs and merges the answer (statsBusy_ meanwhile).
    QCoro::Task<> fetchStats(QList<qint64> seqs);
    // My view of the posts in (from, to] was counted: their counters are asked again.
    void viewsReported(qint64 from, qint64 to);
    QCoro::Task<> recountViewed();
    // What the rows draw from the channel's settings is unchanged.
    static bool sameLook(const channels::ChannelInfo& a, const channels::ChannelInfo& b);

    ChatPage& page_;
    std::optional<channels::ChannelInfo> channel_;
    QPointer<channels::ViewBatcher> views_;
    QMap<qint64, channels::ChannelStat> postStats_;
    TimerHandle sweepTimer_, refreshTimer_;
    qint64 statsAt_ = 0, infoAt_ = 0;
    bool loading_ = false, statsBusy_ = false, disposed_ = false;
    // Seqs (from, to] my view report covered since counters were last asked for them.
    qint64 recountFrom_ = 0, recountTo_ = 0;
    QPushButton* muteBar_ = nullptr;
    // Held apart from the page: the viewport's events still come while it is torn down.
    const QObject* viewport_ = nullptr;
    QString hoverKey_, hoverComment_;
    TimerHandle hold_;
    QString holdKey_, holdComment_;
    QPoint holdAt_;
    bool held_ = false;  // the hold opened the set: its release is no tap
};

void installChannelPosts(ChatPage* page);

}  // namespace fenk::ui::chat::channel

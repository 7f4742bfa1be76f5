/*
 * Adds the channel behaviour to one chat page: it fills the post rows, answers taps on them,
 * reports viewed posts and keeps their counters. Scrolling, paging, arrivals and rebuilds restart
 * a short sweep timer; the sweep hands visible seqs to the view batcher and starts a counter
 * request when a visible post has none. Answers merge into postStats_, which fillRow reads when
 * the list draws a row, so a change must be followed by invalidating that row. Most of this
 * depends on channel_, loaded once the page's group state says the chat is a channel. Requests are
 * coroutines that may resume after the page closed, so they check a QPointer and disposed_ before
 * touching members.
 */
#include "ui/chat/channel/channel_posts.h"

#include "api/biz_api.h"
#include "engine/app_lifecycle.h"
#include "im/channels/channel_interact.h"
#include "im/channels/channel_messages.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/message_list.h"
#include "ui/chat/reactions/reaction_picker.h"
#include "ui/chats/chats_env.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QCursor>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>

namespace fenk::ui::chat::channel {

namespace {

// The dynamic property under which the page carries its ChannelPosts; of() reads it back, so both
// must use this key.
const char* const kPostsProperty = "fenkChannelPosts";

// A free coroutine with its arguments taken by value: the frame owns the group ID while the report
// is in flight, whatever happens to the ChannelPosts that started it. Only biz is a bare pointer
// and must outlive the call.
QCoro::Task<> reportChannelView(api::BizApi* biz, QString groupID, qint64 seq) {
    auto reporting = biz->reportChannelView(std::move(groupID), seq);
    co_await std::move(reporting);
}

}  // namespace

// One set of hooks for the whole process, created at the first call. A hook that was not set is an
// empty std::function, which is why the openers test it before calling.
ChannelPostHooks& channelPostHooks() {
    static ChannelPostHooks hooks;
    return hooks;
}

ChannelPosts::ChannelPosts(ChatPage& page) : QObject(&page), page_(page) {
    // Stored as a plain QObject pointer, the type of() asks the QVariant for before it casts back.
    page.setProperty(kPostsProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    page.addFeature(this);
    if (page.list()) {
        viewport_ = page.list()->viewport();
        // Without mouse tracking Qt sends move events only while a button is down, and hovering
        // over the chips would go unnoticed.
        page.list()->viewport()->setMouseTracking(true);
        page.list()->viewport()->installEventFilter(this);
    }
    // The tick is shorter than the counters' own limit of 15 s, which _refreshChannel applies.
    // With counters asked at 0 s and all posts known, the tick at 8 s asks nothing and the one at
    // 16 s asks again.
    refreshTimer_ = Clock::I().periodic(kRefreshMs, this, [this] {
        if (page_.groupState().channel) launch(&page_, _refreshChannel());
    });
}

ChannelPosts::~ChannelPosts() {
    dispose();
}

// Null for a null page and for a page without the property, so callers test the result.
ChannelPosts* ChannelPosts::of(const ChatPage* page) {
    return page ? qobject_cast<ChannelPosts*>(page->property(kPostsProperty).value<QObject*>()) : nullptr;
}

QString ChannelPosts::groupID() const {
    return page_.who().groupID.value_or(QString());
}

// A field that is not compared here can change on a reload without the rows being rebuilt; a new
// setting that alters the drawing belongs in this list.
bool ChannelPosts::sameLook(const channels::ChannelInfo& a, const channels::ChannelInfo& b) {
    return a.sign == b.sign && a.comments == b.comments && a.commentFold == b.commentFold &&
           a.convertedSeq == b.convertedSeq && a.role == b.role;
}

// Roles from 60 up count as admin, and muteBarShown takes 1 to 59, so the two never hold together.
// Role 0 is neither.
bool ChannelPosts::_channelAdmin() const {
    return page_.groupState().channel && page_.groupState().myRole >= 60;
}

bool ChannelPosts::muteBarShown() const {
    const ChatPage::GroupState& g = page_.groupState();
    return g.channel && g.myRole > 0 && g.myRole < 60 && !g.notMember;
}

// A linear search by client message ID. The pointer refers into the page's messages, so callers
// copy what they need, usually the seq, before anything suspends.
const imsdk::ImMessage* ChannelPosts::messageOf(const QString& key) const {
    const std::string id = key.toStdString();
    for (const auto& m : page_.messages())
        if (m.clientMsgID() == id) return &m;
    return nullptr;
}

// Works from held data alone and starts no request. The channel's name and face go on any message
// shown as the channel; the footer, comments and reactions need a post with a seq.
void ChannelPosts::fillRow(const imsdk::ImMessage& m, RowState& s) const {
    if (!page_.groupState().channel) return;
    const channels::PostLook look = channels::postLook(m.json(), channel_, true);
    if (look.asChannel) {
        s.asChannel = true;
        s.showSender = false;
        s.delivery = Delivery::none;
        // Until the group ID is known, the conversation's own ID stands in; name and face fall
        // back to the conversation in the same way.
        s.channelID = groupID().isEmpty() ? page_.who().cid : groupID();
        const auto& group = page_.groupState().record;
        const QString groupName = group ? QString::fromStdString(group->groupName()) : QString();
        const QString groupFace = group ? QString::fromStdString(group->faceURL()) : QString();
        s.channelName = !groupName.isEmpty() ? groupName : QString::fromStdString(page_.conv().showName());
        s.channelFace = !groupFace.isEmpty() ? groupFace : QString::fromStdString(page_.conv().faceURL());
    }
    // Counters are keyed by seq, so a message that has no positive one yet gets no footer.
    if (!look.post || m.seq() <= 0) return;
    // Counters not yet fetched stay apart from counters that are zero: postTail receives an empty
    // optional, while the footer shows 0 for both.
    const auto found = postStats_.constFind(m.seq());
    const std::optional<channels::ChannelStat> stat =
        found == postStats_.constEnd() ? std::nullopt : std::optional(*found);
    const channels::PostTail tail = channels::postTail(channel_, stat);
    s.post.shown = true;
    s.post.signature = look.signature;
    s.post.views = stat ? stat->views : 0;
    s.post.comments = stat ? stat->comments : 0;
    // The comment count sits in the footer only while no preview shows it;
    // with interactions off there is neither a count nor a way to react.
    s.post.showComments = tail.countInFooter;
    s.post.canReact = tail.interactive && page_.groupState().myRole > 0;
    // The first reaction of the set is the like. It has its own count in the row and is therefore
    // left out of the others below; the press handler relies on the same position.
    const QString like = channels::reactionSet().front();
    for (const channels::ChannelComment& c : tail.latest) {
        ui::chat::RowLatestComment row{c.id, c.name, c.text, {}, c.reactions.counts.value(like), {}, c.reactions.mine};
        // The quote chain, shortened as the comments page shortens it.
        for (const channels::ChainLayer& layer : channels::collapseChain(c.chain, false)) {
            if (!layer.floor)
                row.chain << i18n::t("channels.expandLayers", {{"n", layer.hidden}});
            else if (layer.floor->deleted)
                row.chain << i18n::t("channels.commentDeleted") + QStringLiteral("  #") + QString::number(layer.number);
            else
                row.chain << layer.floor->name + QStringLiteral(" #") + QString::number(layer.number) +
                                 QStringLiteral(": ") + layer.floor->text;
        }
        // With a set of A, B, C and a comment that has A and B, A is the like, B goes to the
        // others, and under the pointer C is added as an extra.
        for (const auto& [emoji, count] : c.reactions.shown())
            if (emoji != like) row.others.emplace_back(emoji, count);
        // Under the pointer the rest of the set is offered as bare chips, in the set's order.
        if (s.post.canReact && c.id == hoverComment_ && QString::fromStdString(m.clientMsgID()) == hoverKey_)
            for (const QString& emoji : channels::reactionSet()) {
                const bool shown = emoji == like || std::any_of(row.others.begin(), row.others.end(),
                                                                [&](const auto& o) { return o.first == emoji; });
                if (!shown) row.extras.push_back(emoji);
            }
        s.post.latest.push_back(std::move(row));
    }
    // Held reactions are not drawn once interactions are off, even though the counters stay in
    // postStats_.
    if (stat && tail.interactive) {
        s.reactions = stat->reactions.shown();
        s.myReaction = stat->reactions.mine;
    }
}

// The schedule entry is left as it was for non-admins, for a disabled composer and while a message
// is being edited.
void ChannelPosts::fillComposer(ComposerArgs& a) {
    if (!_channelAdmin() || a.disabledReason || a.editing) return;
    a.onSchedule = [this] { openScheduled(true); };
}

// True means the action was dealt with, which includes a reaction refused for the role or the
// settings. False is returned for chats that are no channel, messages without a seq and actions
// not listed here.
bool ChannelPosts::rowAction(const QString& key, const RowHit& hit) {
    if (!page_.groupState().channel) return false;
    const imsdk::ImMessage* m = messageOf(key);
    if (!m || m->seq() <= 0) return false;
    const qint64 seq = m->seq();
    // Interactions off: reactions are refused here as on the server.
    const bool interactive = channels::postTail(channel_, std::nullopt).interactive;
    const bool reacting = hit.action == QLatin1String("react") || hit.action == QLatin1String("latestReact") ||
                          hit.action == QLatin1String("postReact");
    if (reacting && !interactive) return true;
    if (hit.action == QLatin1String("react")) {
        if (page_.groupState().myRole > 0) launch(&page_, _reactPost(seq, hit.value));
        return true;
    }
    if (hit.action == QLatin1String("postComments")) {
        _openComments(*m);
        return true;
    }
    if (hit.action == QLatin1String("latestChips")) {
        // Between the chips: the box opens the comments as anywhere else in it.
        _openComments(*m);
        return true;
    }
    if (hit.action == QLatin1String("latestReact")) {
        // The value is the comment ID and the emoji with a line break between them; anything that
        // does not split into exactly two parts is ignored.
        const QStringList parts = hit.value.split('\n');
        if (page_.groupState().myRole > 0 && parts.size() == 2) launch(&page_, _reactLatest(seq, parts[0], parts[1]));
        return true;
    }
    if (hit.action == QLatin1String("postReact")) {
        const QString mine = postStats_.value(seq).reactions.mine;
        // The lambda captures nothing and receives everything as parameters. Captures live in the
        // closure, which is gone after this statement, while parameters are kept in the
        // coroutine's frame until it ends.
        launch(&page_, [](ChannelPosts* self, ChatPage* page, qint64 seq, QString mine) -> QCoro::Task<> {
            Alive alive(page);
            auto picking = reactions::pickReactionSheet(page->list(), mine);
            const std::optional<QString> picked = reactions::pickedEmoji(co_await std::move(picking));
            // The sheet can stay open longer than the page. The page is checked before self is
            // used, since ChannelPosts is its child and goes with it.
            if (!alive || !picked) co_return;
            co_await self->_reactPost(seq, *picked);
        }(this, &page_, seq, mine));
        return true;
    }
    return false;
}

// Reads the channel's settings, one request at a time: loading_ turns further calls away and must
// be cleared on every way out while the object still exists.
QCoro::Task<> ChannelPosts::_loadChannel() {
    if (loading_ || disposed_) co_return;
    const QString gid = groupID();
    if (gid.isEmpty()) co_return;
    loading_ = true;
    // Stamped before the request, so a failed reload of a known channel also waits the full
    // interval before _refreshChannel tries again.
    infoAt_ = Clock::I().nowMs();
    QPointer<ChannelPosts> self(this);
    try {
        auto reading = page_.im().biz().channelSettings(gid);
        const channels::ChannelInfo info = co_await std::move(reading);
        if (!self || disposed_ || !isOpen(&page_)) {
            if (self) loading_ = false;
            co_return;
        }
        // Compared before the old record is overwritten. channel_ is then set ahead of
        // rebuildRows, because the rows draw from it and the rebuilt handler starts a load only
        // while it is empty.
        const bool looksSame = channel_ && sameLook(*channel_, info);
        channel_ = info;
        // The batcher is made at the first successful load and kept for later ones. It copies the
        // group ID, so a report does not reach back into this object.
        if (!views_) {
            api::BizApi* biz = &page_.im().biz();
            views_ = new channels::ViewBatcher(
                [biz, gid](qint64 seq) { return reportChannelView(biz, gid, seq); }, this);
            // Counters asked before my view was counted (a post I just sent,
            // the newest ones as the chat opens) are asked again once it is.
            connect(views_.data(), &channels::ViewBatcher::counted, this, &ChannelPosts::viewsReported);
        }
        // Set at each load, so a moved convertedSeq reaches a batcher that already exists.
        views_->floor = info.convertedSeq;
        if (!looksSame) {
            page_.rebuildRows();
            refreshBar();
        }
        // Sweeps before the first load had no batcher to report to, so the posts already on screen
        // are swept again.
        _sweepSoon();
    } catch (...) {
        // The next periodic refresh tries again.
    }
    if (self) loading_ = false;
}

QList<qint64> ChannelPosts::_visibleSeqs() const {
    QList<qint64> out;
    if (!page_.list()) return out;
    for (const imsdk::ImMessage* m : page_.list()->visibleMessages()) {
        if (m->seq() <= 0) continue;
        if (!channels::postLook(m->json(), channel_, true).post) continue;
        out << m->seq();
    }
    return out;
}

// Each call restarts the wait. Scroll signals at 0, 100 and 300 ms lead to a single sweep at 700
// ms.
void ChannelPosts::_sweepSoon() {
    if (disposed_ || !page_.groupState().channel) return;
    sweepTimer_.cancel();
    sweepTimer_ = Clock::I().singleShot(kSweepMs, this, [this] { _sweepNow(); });
}

// A post counts as seen only with the app on screen and this page on top; otherwise neither views
// nor counters are touched.
void ChannelPosts::_sweepNow() {
    if (disposed_ || !isOpen(&page_) || !AppLifecycle::I().isOnScreen() || !page_.onTop()) return;
    const QList<qint64> seqs = _visibleSeqs();
    if (page_.groupState().myRole > 0 && views_)
        for (qint64 seq : seqs) views_->saw(seq);
    // Posts up to convertedSeq do not trigger a request. With a floor of 100, posts 99, 101 and
    // 102 visible and 101 held, it is 102 that does. One request covers the visible posts, hence
    // the break.
    const qint64 floor = channel_ ? channel_->convertedSeq : 0;
    for (qint64 seq : seqs)
        if (seq > floor && !postStats_.contains(seq)) {
            launch(&page_, _refreshChannel());
            break;
        }
}

// Without a channel record this only loads it; the counters follow from the sweep that load
// schedules. The force flag skips the 15 s wait, but not the check for a request already running.
QCoro::Task<> ChannelPosts::_refreshChannel(bool force) {
    if (disposed_ || !isOpen(&page_) || !page_.groupState().channel || !AppLifecycle::I().isOnScreen()) co_return;
    if (!channel_) {
        co_await _loadChannel();
        co_return;
    }
    // Settings changed elsewhere (comments turned on, a new role) reach a
    // chat left open at the counters' pace.
    if (Clock::I().nowMs() - infoAt_ >= kStatsEveryMs) {
        QPointer<ChannelPosts> alive(this);
        auto reloading = _loadChannel();
        co_await reloading;
        // The reload suspended, so the object may be gone or disposed by now.
        if (!alive || disposed_ || !channel_) co_return;
    }
    const QList<qint64> wanted = channels::statSeqs(_visibleSeqs(), channel_->convertedSeq);
    // Nothing suspends between this test of statsBusy_ and fetchStats setting it, which keeps two
    // counter requests from overlapping.
    if (wanted.isEmpty() || statsBusy_) co_return;
    const qint64 now = Clock::I().nowMs();
    if (!force && now - statsAt_ < kStatsEveryMs) {
        // Inside the 15 s the request is dropped only if counters are held for every wanted post;
        // a single unknown post lets it through for all of them.
        bool allKnown = true;
        for (qint64 seq : wanted) allKnown = allKnown && postStats_.contains(seq);
        if (allKnown) co_return;
    }
    statsAt_ = now;
    co_await fetchStats(wanted);
}

// Callers must have found statsBusy_ false. The flag is cleared after success and failure alike,
// or counters would stop updating.
QCoro::Task<> ChannelPosts::fetchStats(QList<qint64> seqs) {
    statsBusy_ = true;
    QPointer<ChannelPosts> self(this);
    try {
        auto fetching = page_.im().biz().channelStats(groupID(), seqs);
        const QMap<qint64, channels::ChannelStat> stats = co_await std::move(fetching);
        if (!self) co_return;
        if (!disposed_ && isOpen(&page_)) {
            // Merged, not replaced: posts missing from the answer keep the counters they had.
            for (auto it = stats.cbegin(); it != stats.cend(); ++it) postStats_.insert(it.key(), it.value());
            for (const auto& m : page_.messages())
                if (stats.contains(m.seq())) page_.list()->invalidate(QString::fromStdString(m.clientMsgID()));
            page_.list()->refresh();
            emit statsChanged();
        }
    } catch (...) {
        // The old counters stay; the 15 s rule decides the next try.
    }
    if (!self) co_return;
    statsBusy_ = false;
    // A view report that landed meanwhile may have missed this answer.
    if (recountTo_ > 0) launch(&page_, recountViewed());
}

void ChannelPosts::viewsReported(qint64 from, qint64 to) {
    // A pending range is widened to take in the new one: (10, 14] followed by (14, 20] becomes
    // (10, 20]. A recountTo_ of 0 means nothing is pending. During a request the range just waits,
    // and fetchStats starts the recount when it ends.
    recountFrom_ = recountTo_ > 0 ? std::min(recountFrom_, from) : from;
    recountTo_ = std::max(recountTo_, to);
    if (!statsBusy_) launch(&page_, recountViewed());
}

QCoro::Task<> ChannelPosts::recountViewed() {
    if (statsBusy_ || recountTo_ <= 0) co_return;
    // The range is taken and cleared before anything suspends, so a report arriving during the
    // request opens a new one. If the checks below fail, the range is dropped.
    const qint64 from = std::exchange(recountFrom_, 0), to = std::exchange(recountTo_, 0);
    if (disposed_ || !isOpen(&page_) || !channel_ || !AppLifecycle::I().isOnScreen()) co_return;
    // Only posts whose counters are held or shown: the others are asked when they come on screen.
    QList<qint64> seqs;
    // The range excludes from and includes to: for (10, 14] the walk starts at the first held seq
    // from 11 on and stops after 14.
    for (auto it = postStats_.lowerBound(from + 1); it != postStats_.cend() && it.key() <= to; ++it) seqs << it.key();
    for (qint64 seq : _visibleSeqs())
        if (seq > from && seq <= to) seqs << seq;
    const QList<qint64> wanted = channels::statSeqs(seqs, channel_->convertedSeq);
    if (!wanted.isEmpty()) co_await fetchStats(wanted);
}

// Shows the tap at once, then sends it. The server's answer replaces the guess, and a refusal puts
// the old counters back.
QCoro::Task<> ChannelPosts::_reactPost(qint64 seq, QString emoji) {
    QPointer<ChannelPosts> self(this);
    const channels::ChannelStat old = postStats_.value(seq);
    postStats_.insert(seq, old.copyWith(old.reactions.tapped(emoji)));
    const imsdk::ImMessage* m = nullptr;
    for (const auto& msg : page_.messages())
        if (msg.seq() == seq) m = &msg;
    const QString key = m ? QString::fromStdString(m->clientMsgID()) : QString();
    // Holds the row key and not the message pointer, since it also runs after the request, when
    // the page's messages may have changed.
    auto redraw = [this, key] {
        if (key.isEmpty() || !page_.list()) return;
        page_.list()->invalidate(key);
        page_.list()->refresh();
    };
    redraw();
    try {
        // The request is built from the reactions before the tap; postStats_ already contains the
        // tapped state at this point.
        auto sending = page_.im().biz().reactChannelPost(groupID(), seq, old.reactions.requestFor(emoji));
        const channels::Reactions answer = co_await std::move(sending);
        if (!self || disposed_) co_return;
        // The entry is read again here, because views and comments may have been refreshed during
        // the request; only the reactions come from the answer.
        postStats_.insert(seq, postStats_.value(seq).copyWith(answer));
        redraw();
    } catch (const std::exception& e) {
        if (!self || disposed_ || !isOpen(&page_)) co_return;
        postStats_.insert(seq, old);
        redraw();
        common::toast(&page_, common::errText(e));
        // Reads the settings again, so that a role or comment setting changed elsewhere shows in
        // the rows.
        launch(&page_, _loadChannel());
    }
}

QCoro::Task<> ChannelPosts::_reactLatest(qint64 seq, QString commentID, QString emoji) {
    QPointer<ChannelPosts> self(this);
    // Starts from the current entry each time, so counters merged during the request survive. A
    // comment that has left the latest ones is not found and nothing changes for it. commentID may
    // be captured by reference because it lives in the same coroutine frame.
    auto latestWith = [this, seq, &commentID](const std::function<channels::Reactions(const channels::Reactions&)>& f) {
        channels::ChannelStat stat = postStats_.value(seq);
        QList<channels::ChannelComment> latest = stat.latest;
        for (channels::ChannelComment& c : latest)
            if (c.id == commentID) c = c.withReactions(f(c.reactions));
        postStats_.insert(seq, stat.copyWith(std::nullopt, latest));
    };
    std::optional<channels::Reactions> old;
    for (const channels::ChannelComment& c : postStats_.value(seq).latest)
        if (c.id == commentID) old = c.reactions;
    // Without the comment's earlier reactions there is nothing to build the request from or to
    // return to.
    if (!old) co_return;
    latestWith([&](const channels::Reactions& r) { return r.tapped(emoji); });
    redrawPost(seq);
    try {
        auto sending = page_.im().biz().reactChannelComment(groupID(), commentID, old->requestFor(emoji));
        const channels::Reactions answer = co_await std::move(sending);
        if (!self || disposed_) co_return;
        latestWith([&](const channels::Reactions&) { return answer; });
        redrawPost(seq);
    } catch (const std::exception& e) {
        if (!self || disposed_ || !isOpen(&page_)) co_return;
        latestWith([&](const channels::Reactions&) { return *old; });
        redrawPost(seq);
        common::toast(&page_, common::errText(e));
        launch(&page_, _loadChannel());
    }
}

// Watches the list's mouse events without taking them over: all but the release after a completed
// hold pass on, so ordinary taps still reach the list.
bool ChannelPosts::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_ || disposed_) return QObject::eventFilter(watched, event);
    MessageList* list = page_.list();
    if (!list || !page_.groupState().channel) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        // A press that drifts is no hold. Movement of 5 across and 3 down adds up to 8 and cancels
        // it; 4 and 3 do not.
        if (hold_.isActive() && (pos - holdAt_).manhattanLength() >= 8) hold_.cancel();
        QString key;
        // While messages are being picked the hit stays empty, which also clears an earlier hover.
        const RowHit hit = list->picking() ? RowHit{} : list->hitAt(pos, &key);
        QString comment;
        if (hit.action == QLatin1String("latestChips")) comment = hit.value;
        if (hit.action == QLatin1String("latestReact")) comment = hit.value.section('\n', 0, 0);
        setHover(comment.isEmpty() ? QString() : key, comment);
        break;
    }
    case QEvent::Leave:
        hold_.cancel();
        setHover({}, {});
        break;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        held_ = false;
        hold_.cancel();
        if (e->button() != Qt::LeftButton || list->picking() || page_.groupState().myRole <= 0) break;
        QString key;
        const RowHit hit = list->hitAt(e->position().toPoint(), &key);
        const QStringList parts = hit.value.split('\n');
        // Only the like chip starts a hold; the other chips react to a plain tap alone.
        if (hit.action != QLatin1String("latestReact") || parts.size() != 2 || parts[1] != channels::reactionSet().front())
            break;
        holdKey_ = key;
        holdComment_ = parts[0];
        holdAt_ = e->position().toPoint();
        hold_ = Clock::I().singleShot(kHoldMs, this, [this] { holdDone(); });
        break;
    }
    case QEvent::MouseButtonRelease:
        hold_.cancel();
        // The hold already answered: the release neither likes nor opens anything.
        if (std::exchange(held_, false)) return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Moves within the same comment end at the first test and cost no repaint. On a change both rows
// are invalidated: the old one to lose its extra chips, the new one to gain them.
void ChannelPosts::setHover(const QString& key, const QString& commentID) {
    if (key == hoverKey_ && commentID == hoverComment_) return;
    const QString old = std::exchange(hoverKey_, key);
    hoverComment_ = commentID;
    if (!page_.list()) return;
    if (!old.isEmpty()) page_.list()->invalidate(old);
    if (!key.isEmpty()) page_.list()->invalidate(key);
    page_.list()->refresh();
}

// The message, the role and the settings are checked anew, as they may have changed during the
// half second. held_ is set only after that, so a hold that opens nothing leaves the release an
// ordinary tap.
void ChannelPosts::holdDone() {
    const imsdk::ImMessage* m = messageOf(holdKey_);
    if (disposed_ || !m || m->seq() <= 0 || page_.groupState().myRole <= 0) return;
    if (!channels::postTail(channel_, std::nullopt).interactive) return;
    held_ = true;
    const qint64 seq = m->seq();
    QString mine;
    for (const channels::ChannelComment& c : postStats_.value(seq).latest)
        if (c.id == holdComment_) mine = c.reactions.mine;
    // The comment ID is passed by value because the next press overwrites holdComment_ while the
    // sheet may still be open.
    launch(&page_, [](ChannelPosts* self, ChatPage* page, qint64 seq, QString commentID,
                      QString mine) -> QCoro::Task<> {
        Alive alive(page);
        auto picking = reactions::pickReactionSheet(page->list(), mine);
        const std::optional<QString> picked = reactions::pickedEmoji(co_await std::move(picking));
        if (!alive || !picked) co_return;
        co_await self->_reactLatest(seq, commentID, *picked);
    }(this, &page_, seq, holdComment_, mine));
}

// Translates the seq that keys the counters into the client message ID by which the list knows its
// rows.
void ChannelPosts::redrawPost(qint64 seq) {
    if (!page_.list()) return;
    for (const auto& m : page_.messages())
        if (m.seq() == seq) page_.list()->invalidate(QString::fromStdString(m.clientMsgID()));
    page_.list()->refresh();
}

void ChannelPosts::_openComments(const imsdk::ImMessage& post) {
    if (!channelPostHooks().commentsPage) return;
    CommentsArgs args;
    args.groupID = groupID();
    args.seq = post.seq();
    args.post = post;
    // Left empty when no counters are held, so the comments page can tell unknown from zero.
    if (postStats_.contains(args.seq)) args.stat = postStats_.value(args.seq);
    const auto& group = page_.groupState().record;
    args.channelName = group && !group->text("groupName").empty() ? QString::fromStdString(group->text("groupName"))
                                                                   : QString::fromStdString(page_.conv().showName());
    args.channelFace = group && !group->text("faceURL").empty() ? QString::fromStdString(group->text("faceURL"))
                                                                 : QString::fromStdString(page_.conv().faceURL());
    QWidget* comments = channelPostHooks().commentsPage(args);
    if (!comments) return;
    // Closing the page fetches the counters again at once (a new comment count).
    connect(comments, &QObject::destroyed, this, [this] { launch(&page_, _refreshChannel(true)); });
    chats::push(&page_, comments);
}

void ChannelPosts::openScheduled(bool withDraft) {
    if (!_channelAdmin() || !channelPostHooks().scheduledPage) return;
    const QString draft = withDraft && page_.composer() ? page_.composer()->text().trimmed() : QString();
    QPointer<ChatPage> page(&page_);
    // The callback clears the composer only if it still holds the scheduled draft; text typed in
    // the meantime stays. It keeps a QPointer to the page, which may have closed before it runs.
    QWidget* scheduled = channelPostHooks().scheduledPage(groupID(), draft, [page, draft] {
        if (page && page->composer() && page->composer()->text().trimmed() == draft) page->composer()->setText({});
    });
    if (scheduled) chats::push(&page_, scheduled);
}

QCoro::Task<> ChannelPosts::toggleMute() {
    QPointer<ChannelPosts> self(this);
    imsdk::ImConversation conv = page_.conv();
    // Any setting other than 0 goes back to 0, and 0 becomes 2.
    const Json change{{"recvMsgOpt", conv.recvMsgOpt() != 0 ? 0 : 2}};
    try {
        auto job = page_.im().client().conversationManager().setConversation(conv.conversationID(), change);
        co_await std::move(job);
    } catch (const std::exception& e) {
        if (self && !disposed_ && isOpen(&page_)) common::toast(&page_, common::errText(e));
        co_return;
    }
    // The page's conversation changes only after the request succeeded, so a failure needs nothing
    // undone.
    if (!self || disposed_) co_return;
    Json updated = conv.json();
    updated["recvMsgOpt"] = change["recvMsgOpt"];
    page_.setConv(imsdk::ImConversation(updated));
    refreshBar();
}

// Can be called again at any time: the button is created the first time it is needed and
// afterwards only relabelled and shown or hidden. The composer gets the opposite visibility, so
// the two do not appear together.
void ChannelPosts::refreshBar() {
    const bool shown = muteBarShown();
    if (!muteBar_ && shown) {
        muteBar_ = new QPushButton(page_.composerSlot());
        muteBar_->setObjectName("channelMuteBar");
        muteBar_->setFlat(true);
        muteBar_->setFixedHeight(52);
        muteBar_->setCursor(Qt::PointingHandCursor);
        muteBar_->setFont(uiFont(15, 600));
        // A bar with accent text on the page's own surface, not the accent action button.
        muteBar_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                               "border-radius: 0; }")
                                    .arg(TgX::tg().accent.name()));
        if (page_.composerSlot()->layout()) page_.composerSlot()->layout()->addWidget(muteBar_);
        connect(muteBar_, &QPushButton::clicked, this, [this] { launch(&page_, toggleMute()); });
    }
    if (muteBar_) {
        muteBar_->setText(i18n::t(page_.conv().recvMsgOpt() != 0 ? "channels.unmute" : "channels.mute"));
        muteBar_->setVisible(shown);
    }
    if (page_.composer()) page_.composer()->setVisible(!shown);
}

// Runs from closing() and again from the destructor; the first call does the work. disposed_ is
// set first, so coroutines that resume later stop at their checks.
void ChannelPosts::dispose() {
    if (disposed_) return;
    disposed_ = true;
    hold_.cancel();
    sweepTimer_.cancel();
    refreshTimer_.cancel();
    // A pending sighting still goes out; the batcher then stops its timer.
    if (views_ && views_->pending() > views_->reported()) {
        channels::ViewBatcher* batcher = views_;
        // The batcher is a child of this object and would be deleted with it before the report is
        // sent. Without a parent it survives the flush, then disposes and deletes itself.
        batcher->setParent(nullptr);
        // Detached instead of launched on the page, since the page is going away.
        fenk::detach([](channels::ViewBatcher* b) -> QCoro::Task<> {
            co_await b->flush();
            b->dispose();
            b->deleteLater();
        }(batcher), "channel view report");
    }
}

void installChannelPosts(ChatPage* page) {
    // The page is the parent and owns the object. The connections below use it as their context,
    // so they end with it.
    auto* posts = new ChannelPosts(*page);
    MessageList* list = page->list();
    QObject::connect(list, &MessageList::scrolled, posts, [posts] { posts->_sweepSoon(); });
    QObject::connect(page, &ChatPage::paged, posts, [posts] { posts->_sweepSoon(); });
    QObject::connect(page, &ChatPage::arrived, posts, [posts] { posts->_sweepSoon(); });
    // Starts the first load once the group state is known; after that a held record prevents
    // further loads here, and _refreshChannel does the reloading.
    QObject::connect(page, &ChatPage::rebuilt, posts, [posts, page] {
        // The group load tells whether this chat is a channel.
        if (page->groupState().channel && !posts->channel()) launch(page, posts->_loadChannel());
        posts->refreshBar();
        posts->_sweepSoon();
    });
    // The menu entry is not tied to this page: it captures nothing and looks up the ChannelPosts
    // of the page it is given. It opens the list without a draft, and openScheduled turns away
    // anyone who is no admin.
    frame::ChatFrame::moreActions().insert(QStringLiteral("scheduled"), [](ChatPage& p) -> QCoro::Task<> {
        if (auto* found = ChannelPosts::of(&p)) found->openScheduled(false);
        co_return;
    });
}

}  // namespace fenk::ui::chat::channel

#include "moc_channel_posts.cpp"

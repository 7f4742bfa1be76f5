/*
 * Plays stories one after another and turns clicks, keys and scrolling into moves between them.
 * show_() resets the playing state for the cursor's story and starts its medium; loadPicture() or
 * onVideo() then sets the length and marks it ready. sync() starts and pauses the progress clock,
 * so a change to a flag it reads must be followed by a call to it. When the clock runs out, next()
 * goes on. Each showing takes a new generation number, and picture and video results with an older
 * one are dropped.
 */
#include "ui/stories/story_viewer.h"

#include "ui/composer/emoji/emoji_grid.h"

#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/kit/navigator.h"
#include "ui/widgets/avatar_painter.h"
#include "util/detach.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

namespace fenk::ui::stories {
namespace {

constexpr int kViewerHoldMs = 350;  // a press this long holds the story
constexpr int kViewerAheadStories = 5;

}  // namespace

const QStringList& StoryViewer::reactions() {
    static const QStringList list = {QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F602"),
                                     QStringLiteral("\U0001F62E"),   QStringLiteral("\U0001F622"),
                                     QStringLiteral("\U0001F44D"),   QStringLiteral("\U0001F525")};
    return list;
}

StoryViewer::StoryViewer(ViewerEnv env, QList<StoryGroup> groups, int group, std::optional<int> start,
                         std::optional<fenk::stories::SquareSource> square, QWidget* parent)
    : QWidget(parent),
      env_(std::move(env)),
      cursor_(std::move(groups), group, start),
      square_(std::move(square)),
      wheel_([this](int d) { person(d); }, [] { return Clock::I().nowMs(); }) {
    setObjectName(QStringLiteral("storyViewer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    avatars_ = std::make_unique<ui::AvatarPainter>([this] { update(); });
    connect(&EmojiGlyphs::I(), &EmojiGlyphs::drawn, this, qOverload<>(&QWidget::update));
    reply_ = new QLineEdit(this);
    reply_->setObjectName(QStringLiteral("story-reply"));
    reply_->setPlaceholderText(i18n::t(QStringLiteral("story.replyPh")));
    reply_->setMaxLength(500);
    // Typing starts with a click: the keys belong to the viewer until then.
    reply_->setFocusPolicy(Qt::ClickFocus);
    reply_->setStyleSheet(QStringLiteral(
        "QLineEdit{color:white;background:transparent;border:1px solid rgba(255,255,255,138);"
        "border-radius:20px;padding:8px 14px;font-size:14px}"
        "QLineEdit:focus{border-color:white}"));
    reply_->installEventFilter(this);
    connect(reply_, &QLineEdit::returnPressed, this, [this] { detach(send({}, reply_->text()), "story reply"); });
    frame_ = new QTimer(this);
    frame_->setInterval(33);
    connect(frame_, &QTimer::timeout, this, [this] { update(); });
    // The first story waits for the next turn of the event loop, so whoever builds the viewer can
    // connect to shown() and closed() first.
    QTimer::singleShot(0, this, [this] { show_(); });
}

StoryViewer::~StoryViewer() {
    done_.cancel();
    holdTimer_.cancel();
    dropVideo();
    if (env_.stopMusic) env_.stopMusic();
    if (env_.fetchAhead) env_.fetchAhead({});
}

bool StoryViewer::mine() const {
    return !env_.me.isEmpty() && cursor_.current().owner == env_.me;
}

bool StoryViewer::noProfile() const {
    if (mine() || !cursor_.valid()) return true;
    return square_ && square_->noProfile && square_->noProfile(cursor_.currentGroup().userID);
}

// While the clock runs, the share of duration_ passed since runStart_ is added to base_: with 5000
// ms, base_ 0.4 and 1000 ms gone, 0.4 + 0.2 gives 0.6. While it stands, base_ alone is the answer.
double StoryViewer::progress() const {
    if (!running_) return base_;
    const double p = base_ + double(Clock::I().nowMs() - runStart_) / double(std::max<qint64>(1, duration_));
    return std::clamp(p, 0.0, 1.0);
}

// Clearing video_ makes onVideo() ignore a late signal from the old player, which lives on until
// the event loop deletes it.
void StoryViewer::dropVideo() {
    if (!video_) return;
    video_->dispose();
    video_->deleteLater();
    video_ = nullptr;
}

void StoryViewer::show_() {
    if (!cursor_.valid()) return close_();
    const quint64 mine_ = ++generation_;
    loadPerson();
    const Story story = cursor_.current();
    done_.cancel();
    running_ = false;
    base_ = 0;
    ready_ = false;
    shown_ = false;
    failed_ = false;
    buffering_ = false;
    videoSize_ = {};
    viewerCount_.reset();
    dropVideo();
    if (env_.fetchAhead) env_.fetchAhead({});
    // The same story shown again keeps its picture, so loadPicture() does not count a failed
    // reload as a failure.
    if (imageOf_ != story.id) {
        image_ = QImage();
        prepared_ = {};
        preparedOf_.clear();
    }
    if (story.music) {
        if (env_.playMusic) env_.playMusic(story);
    } else if (env_.stopMusic) {
        env_.stopMusic();
    }
    if (mine()) {
        // The lambda takes its values as parameters instead of captures, because parameters are
        // kept in the coroutine's frame while the lambda object is gone after this statement. A
        // failed request leaves the count empty.
        if (env_.viewers)
            [](QPointer<StoryViewer> self, quint64 g, QCoro::Task<QList<fenk::stories::StoryViewer>> t) -> QCoro::Task<> {
                try {
                    const auto list = co_await std::move(t);
                    if (self && self->generation_ == g) {
                        self->viewerCount_ = int(list.size());
                        self->update();
                    }
                } catch (...) {
                }
            }(this, mine_, env_.viewers(story.id));
    } else {
        // Every showing reports a view; the server keeps the first.
        if (env_.markSeen) env_.markSeen(story);
        if (env_.view) detach(env_.view(story.id, {}), "story view");
    }
    layoutReply();
    frame_->start();  // the loading ring turns until the medium shows
    emit shown(story.id);
    const auto url = media::safeMediaUrl(story.media.url);
    if (story.media.isVideo() && !url) {
        // Nothing to play: the failure shows for its time, then on.
        failed_ = true;
        ready_ = true;
        duration_ = kFailedMs;
        // shown_ is still false, so the clock does not start yet; it waits until the failure has
        // been painted.
        sync();
    } else if (story.media.isVideo()) {
        startVideo(mine_, story, *url);
        // The still shows until the first frame; it never decides readiness.
        if (!story.media.thumb.isEmpty()) detach(loadPicture(mine_, story), "story still");
    } else {
        detach(loadPicture(mine_, story), "story picture");
    }
    update();
}

void StoryViewer::startVideo(quint64 generation, const Story& story, const QString& url) {
    fenk::feed::FeedVideo::Env videoEnv = env_.video.makePlayer ? env_.video : fenk::feed::FeedVideo::Env::standard();
    auto* player = new fenk::feed::FeedVideo(url, {}, std::move(videoEnv));
    player->setParent(this);
    player->looping = false;
    player->volume = story.music ? fenk::feed::volumeOf(story.music->vol) : 1.0;
    connect(player, &fenk::feed::FeedVideo::changed, this,
            [this, generation, p = QPointer<fenk::feed::FeedVideo>(player)] { onVideo(generation, p); });
    // Set before play(), since onVideo() drops a signal from a player that is not video_.
    video_ = player;
    player->play();
}

// Runs on every change the player reports. The first one that finds it initialized fixes the
// length and readiness; after that only a change in buffering reaches sync().
void StoryViewer::onVideo(quint64 generation, fenk::feed::FeedVideo* player) {
    if (generation != generation_ || !player || player != video_) return;
    if (!ready_ && player->watch.get() == fenk::feed::VideoLoad::failed) {
        // A video that cannot start shows the failure for its time, then on.
        failed_ = true;
        ready_ = true;
        duration_ = kFailedMs;
        sync();
        fetchAhead();
        return update();
    }
    if (!player->initialized()) return;
    auto* c = player->controller();
    if (!ready_) {
        const qint64 length = c->durationMs();
        // A 12,000 ms video runs for its own 12,000 ms; a length of 0, or one of 60,000 ms and up,
        // takes the story's showForMs() instead.
        duration_ = length > 0 && length < kLongestVideoMs ? length : cursor_.current().showForMs();
        if (cursor_.current().media.w <= 0 || cursor_.current().media.h <= 0) videoSize_ = c->videoSize();
        ready_ = true;
        buffering_ = c->buffering();
        sync();
        fetchAhead();
    } else if (c->buffering() != buffering_) {
        buffering_ = c->buffering();
        sync();
    }
    update();
}

QCoro::Task<> StoryViewer::loadPicture(quint64 generation, Story story) {
    QPointer<StoryViewer> self(this);
    QImage picture;
    const bool still = story.media.isVideo();
    const QString url = still ? story.media.thumb : story.media.url;
    if (!url.isEmpty() && env_.picture) {
        try {
            auto job = env_.picture(url);
            picture = co_await job;
        } catch (...) {
        }
    }
    // The viewer may have been deleted or moved on during the wait, so self is tested before any
    // member is read.
    if (!self || generation_ != generation) co_return;
    if (!picture.isNull()) {
        image_ = std::move(picture);
        imageOf_ = story.id;
        preparedOf_.clear();
    }
    if (still) co_return update();  // the video's own state decides the rest
    if (picture.isNull() && image_.isNull()) {
        failed_ = true;
        duration_ = kFailedMs;
    } else {
        duration_ = story.showForMs();
    }
    ready_ = true;
    fetchAhead();
    sync();
    update();
}

// Walks a copy of the cursor, so the shown story does not move. With two stories left the list
// holds two, and with none it is empty, which stops the downloads.
void StoryViewer::fetchAhead() {
    if (!env_.fetchAhead) return;
    fenk::stories::StoryCursor ahead = cursor_;
    QList<Story> next;
    for (int i = 0; i < kViewerAheadStories && ahead.next(); ++i) next << ahead.current();
    env_.fetchAhead(next);
}

// Fetches the whole story list of a square user in the background. The user is marked as fetched
// before the answer comes, so a failed request is not repeated in this viewer.
void StoryViewer::loadPerson() {
    if (!square_ || !square_->person || !cursor_.valid()) return;
    const QString user = cursor_.currentGroup().userID;
    if (user.isEmpty() || user == env_.me || peopleFetched_.contains(user)) return;
    peopleFetched_.insert(user);
    const int at = cursor_.group();
    const QString storyID = cursor_.current().id;
    detach([](QPointer<StoryViewer> self, QCoro::Task<QList<Story>> asking, int at, QString user,
              QString storyID) -> QCoro::Task<> {
        QList<Story> list;
        try {
            list = co_await std::move(asking);
        } catch (...) {
            co_return;  // the one story already shown stays
        }
        if (!self || list.isEmpty()) co_return;
        auto& groups = self->cursor_.groups();
        if (at >= groups.size() || groups[at].userID != user) co_return;
        StoryGroup whole{user, list, false, 0};
        whole.unseen = std::any_of(list.begin(), list.end(), [](const Story& s) { return !s.seen; });
        const bool current = self->cursor_.group() == at;
        groups[at] = whole;
        if (current) {
            int index = 0;
            // Finds the story that was current when the request went out: third in the new list
            // gives index 2, and one no longer listed gives 0.
            for (int i = 0; i < list.size(); ++i)
                if (list[i].id == storyID) index = i;
            self->cursor_.moveTo(at, index);
        }
        self->update();
    }(this, square_->person(user), at, user, storyID), "square person");
}

// Asks the square for further users once the known ones run out. loadingMore_ lets only one
// request run at a time, however often a step is asked for meanwhile. Users already listed and
// users without stories are dropped; if nobody is left, or the request fails, the viewer closes.
QCoro::Task<> StoryViewer::morePeople() {
    if (!square_ || !square_->morePeople || loadingMore_) co_return;
    QPointer<StoryViewer> self(this);
    loadingMore_ = true;
    QSet<QString> known;
    for (const auto& g : cursor_.groups()) known.insert(g.userID);
    QList<StoryGroup> fresh;
    bool failed = false;
    try {
        auto asking = square_->morePeople();
        const QList<StoryGroup> got = co_await std::move(asking);
        for (const auto& g : got)
            if (!g.stories.isEmpty() && !known.contains(g.userID)) fresh << g;
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    loadingMore_ = false;
    if (failed || fresh.isEmpty()) co_return close_();
    QStringList users;
    for (const auto& g : fresh) users << g.userID;
    if (env_.ensurePeople) env_.ensurePeople(users);
    const int first = int(cursor_.groups().size());
    cursor_.groups().append(fresh);
    cursor_.moveTo(first, 0);
    show_();
}

// Compares what the flags ask for with what the clock is doing, so calling it again without a
// change does not restart a run. The clock runs only when the medium is ready and painted, nothing
// pauses it and it is not buffering.
void StoryViewer::sync() {
    const bool paused = holding_ || held_ || (reply_ && reply_->hasFocus());
    const bool run = ready_ && shown_ && !paused && !buffering_;
    if (video_) {
        // Buffering stops the clock, never the video itself.
        if (paused && video_->wantPlay())
            video_->pause();
        else if (ready_ && !video_->wantPlay())
            video_->play();
    }
    // A finished story has base_ at 1 and is not started again, for example while more people are
    // being fetched.
    if (run && !running_ && base_ < 1) {
        running_ = true;
        runStart_ = Clock::I().nowMs();
        // Only the rest is timed: 5000 ms with base_ at 0.4 leaves 3000 ms.
        const qint64 left = qint64((1 - base_) * double(duration_));
        done_ = Clock::I().singleShot(std::max<qint64>(0, left), this, [this] {
            running_ = false;
            base_ = 1;
            next();
        });
        frame_->start();
        if (env_.pauseMusic) env_.pauseMusic(false);
    } else if (!run && running_) {
        // Must come before running_ is cleared, because progress() counts the elapsed time only
        // while running_ is set.
        base_ = progress();
        running_ = false;
        done_.cancel();
        frame_->stop();
        if (env_.pauseMusic) env_.pauseMusic(true);
    } else if (!run && shown_) {
        // Until the medium is painted the timer is left going, as the loading ring needs its
        // repaints.
        frame_->stop();
    }
    update();
}

// Plays the shown story from its beginning without reloading it or reporting another view. base_
// returns to 0 first, so that sync() times the full length again.
void StoryViewer::restart() {
    done_.cancel();
    running_ = false;
    base_ = 0;
    if (video_ && video_->controller()) video_->controller()->seek(0);
    sync();
}

void StoryViewer::next() {
    if (cursor_.next())
        show_();
    else if (square_)
        detach(morePeople(), "square more people");
    else
        close_();
}

void StoryViewer::prev() {
    if (cursor_.prev())
        show_();
    else
        restart();
}

// Steps by whole users and begins at their first story. From group 0 a step of -1 gives -1 and
// restarts the story; from the last of 5 groups a step of 1 gives 5, which asks the square for
// more or closes.
void StoryViewer::person(int direction) {
    const int target = cursor_.group() + direction;
    if (target < 0) return restart();
    if (target >= cursor_.groups().size()) {
        if (square_) return detach(morePeople(), "square more people");
        return close_();
    }
    cursor_.moveTo(target, 0);
    show_();
}

void StoryViewer::setHolding(bool on) {
    holding_ = on;
    sync();
}

// Kept apart from holding_, so that letting go of the mouse does not resume a story paused for
// another reason.
void StoryViewer::setHeld(bool on) {
    held_ = on;
    sync();
}

void StoryViewer::close_() {
    if (closed_) return;
    closed_ = true;
    done_.cancel();
    frame_->stop();
    dropVideo();
    if (env_.stopMusic) env_.stopMusic();
    if (env_.fetchAhead) env_.fetchAhead({});
    emit closed();
    // Pops only when the viewer is the top page, so a page opened above it is not removed in its
    // place.
    if (auto* nav = ui::Navigator::of(this); nav && nav->top() == this) nav->pop();
}

void StoryViewer::layoutReply() {
    const QRect c = column();
    reply_->setGeometry(c.left() + 12, c.bottom() - 62, c.width() - 24, 42);
    reply_->setVisible(cursor_.valid() && !mine() && !squareMode());
}

void StoryViewer::resizeEvent(QResizeEvent*) {
    layoutReply();
}

void StoryViewer::mousePressEvent(QMouseEvent* e) {
    pressAt_ = e->pos();
    pressMs_ = Clock::I().nowMs();
    holdTimer_.cancel();
    holdTimer_ = Clock::I().singleShot(kViewerHoldMs, this, [this] { setHolding(true); });
}

// The order of the tests matters: a drag, the end of a hold, leaving the reply field, the buttons,
// and last a tap that steps. A release 90 pixels above the press is a drag to the next user; one
// 60 above is not.
void StoryViewer::mouseReleaseEvent(QMouseEvent* e) {
    holdTimer_.cancel();
    const bool wasHolding = holding_;
    if (holding_) setHolding(false);
    const QPoint at = e->pos();
    const int dy = at.y() - pressAt_.y();
    if (std::abs(dy) > 80) {
        // Up: the next user. Down: the previous user on the square, else close.
        if (dy < 0)
            person(1);
        else if (square_)
            person(-1);
        else
            close_();
        return;
    }
    if (wasHolding) return;
    // The first click outside the field only ends typing, so it does not skip the story.
    if (reply_->hasFocus()) {
        reply_->clearFocus();
        setFocus();
        return sync();
    }
    if (closeBox().contains(at)) return close_();
    if (mine() && moreBox().contains(at)) return more();
    if (mine() && viewersBox().contains(at)) return detach(showViewers(), "story viewers");
    if (squareMode()) {
        if (sideBox(Side::face).contains(at)) return detach(openOwnerProfile(), "square profile");
        if (sideBox(Side::like).contains(at)) return detach(like(), "square like");
        if (sideBox(Side::comments).contains(at)) return detach(showComments(), "square comments");
        if (sideBox(Side::share).contains(at)) return detach(share(), "square share");
        if (!mine() && sideBox(Side::more).contains(at)) return sideMenu();
    }
    if (!mine() && !squareMode())
        for (int i = 0; i < reactions().size(); ++i)
            if (reactionBox(i).contains(at)) return detach(send(reactions()[i], {}), "story reaction");
    // In a column 420 wide, a tap less than 140 from its left edge goes back, as does one left of
    // the column.
    const QRect c = column();
    if (at.x() < c.left() + c.width() / 3)
        prev();
    else
        next();
}

void StoryViewer::scrolled(QWheelEvent* e) {
    // A trackpad sends pixels in phases: a new gesture starts afresh, and
    // two fingers moving up (content moving up) step to the next user.
    if (e->phase() == Qt::ScrollBegin) wheel_.reset();
    const QPoint pixels = e->pixelDelta();
    if (!pixels.isNull()) {
        if (std::abs(pixels.y()) > std::abs(pixels.x())) wheel_.add(-pixels.y());
        return;
    }
    // A mouse wheel: turning it down steps to the next user.
    const QPoint d = e->angleDelta();
    // A usual wheel notch down is -120, which adds 40.
    if (std::abs(d.y()) > std::abs(d.x())) wheel_.add(-d.y() / 3.0);
}

void StoryViewer::wheelEvent(QWheelEvent* e) {
    scrolled(e);
    e->accept();
}

void StoryViewer::keyPressEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    switch (e->key()) {
    case Qt::Key_Down: return person(1);
    case Qt::Key_Up: return person(-1);
    case Qt::Key_Right: return next();
    case Qt::Key_Left: return prev();
    case Qt::Key_Escape: return close_();
    default: QWidget::keyPressEvent(e);
    }
}

bool StoryViewer::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the focus event before the field has handled it, so sync() runs one turn
    // later and reads the settled focus.
    if (watched == reply_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QTimer::singleShot(0, this, [this] { sync(); });
    // Escape in the field only ends typing. Returning true stops the event here, so closing the
    // viewer takes a second Escape.
    if (watched == reply_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reply_->clearFocus();
        setFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace fenk::ui::stories

#include "moc_story_viewer.cpp"

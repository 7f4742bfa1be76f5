// The pane's screen: the page on show (backdrop, cover and video, the painted
// chrome), the empty and loading states, swiping, the side buttons and the
// not-interested menu.
#include "ui/videos/videos_pane.h"

#include "api/biz_api.h"
#include "feed/feed_events.h"
#include "im/session/im.h"
#include "ui/chats/chats_env.h"
#include "media/cached_image.h"
#include "media/download_cache.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/feed/feed_spinner.h"
#include "ui/feed/feed_video_view.h"
#include "ui/feed/note_lists.h"
#include "ui/feed/note_open.h"
#include "ui/moments/moments_pages.h"
#include "ui/moments/post_actions.h"
#include "ui/theme/theme.h"
#include "ui/videos/video_chrome.h"
#include "ui/videos/video_page_rules.h"
#include "ui/videos/video_preload.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QWheelEvent>

namespace fenk::ui::videos {

using fenk::moments::MomentPost;

namespace {
// Shared by the pane's palette and the video view, so the area around a page has the same colour
// in both.
const QColor kPaneColour(0x11, 0x0D, 0x0C);
}  // namespace

// The lambdas capture nothing and call im() when they run, so a request or a me() lookup uses the
// session of that moment, not the one present when the Env was built.
VideosPane::Env VideosPane::Env::standard() {
    Env env;
    env.fetch = [](std::optional<QString> cursor) { return ui::chats::im().biz().notesVideos(cursor.value_or(QString())); };
    env.cache = &media::VideoCache::I();
    env.video = fenk::feed::FeedVideo::Env::standard();
    env.preload = &VideoPreload::I();
    // The coroutine awaits the download only for its outcome: the result is dropped, while an
    // exception passes on to whoever awaits the task.
    env.warmImage = [](QString url) -> QCoro::Task<> {
        auto job = media::cachedDownload(std::move(url), QStringLiteral("image"));
        co_await std::move(job);
    };
    env.cover = [](QString url) { return media::cachedUrlImage(std::move(url)); };
    env.smallCover = [](QString url) { return media::cachedUrlImageAt(std::move(url), 48); };
    env.me = [] { return ui::chats::im().userID.get().value_or(QString()); };
    return env;
}

VideosPane::VideosPane(Env env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), watch_(fenk::feed::FeedEvents::I()) {
    setObjectName(QStringLiteral("videos-pane"));
    setFocusPolicy(Qt::StrongFocus);
    // Without this Qt would not paint the palette's Window colour behind the children.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPaneColour);
    setPalette(pal);
    view_ = new ui::feed::FeedVideoView(this);
    view_->background = kPaneColour;
    view_->onTap = [this] { togglePlay(); };
    // A child of the view, not of the pane, so it lies over the video and is hidden together with
    // it when there are no posts.
    chrome_ = new VideoChrome(view_);
    chrome_->onTap = [this] { togglePlay(); };
    chrome_->onPress = [this](const QString& key) { press(key); };
    // Direction is added to the page index: 1 goes to the next page, -1 to the one before. On page
    // 0 a backward swipe has nowhere to go and refreshes instead.
    chrome_->onSwipe = [this](int direction) {
        if (direction < 0 && index_ == 0)
            refresh();
        else
            goTo(index_ + direction);
    };
    empty_ = new QLabel(i18n::t(QStringLiteral("feed.videosEmpty")), this);
    empty_->setObjectName(QStringLiteral("videos-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178); background: transparent;"));
    spinner_ = new ui::feed::FeedSpinner(36, Qt::white, 2.5, this);
    spinner_->setObjectName(QStringLiteral("videos-spinner"));
    view_->hide();
    empty_->hide();
}

// Setup waits for a show event because the constructor does not call init(). It runs before
// setActive(true), so the pane is set up by the time it becomes active.
void VideosPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!started_) init();
    setActive(true);
}

void VideosPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setActive(false);
}

// The view is sized first because the chrome takes its geometry from the view's rect. showPage()
// then places the spinner again for the new size.
void VideosPane::resizeEvent(QResizeEvent*) {
    view_->setGeometry(rect());
    chrome_->setGeometry(view_->rect());
    empty_->setGeometry(rect());
    showPage();
}

// Rebuilds the whole screen from the list, index_, the players and the image caches, keeping no
// state of its own but fit_ and the end of refreshing_. That makes it fit to call again after a
// resize or a finished cover. With no posts it shows the centred spinner while waiting and the
// empty label otherwise.
void VideosPane::showPage() {
    const QList<MomentPost> shown = posts();
    const bool any = !shown.isEmpty();
    const bool waiting = !list_ || list_->loading() || !list_->loaded();
    view_->setVisible(any);
    // The pull-to-refresh spinner sits near the top over the page on show.
    const bool pulling = any && refreshing_ && list_ && list_->loading();
    spinner_->move((width() - spinner_->width()) / 2, pulling ? 24 : (height() - spinner_->height()) / 2);
    spinner_->setVisible((!any && waiting) || pulling);
    if (pulling) spinner_->raise();
    // Cleared only after pulling was worked out. Once the refresh has ended, a later load with
    // posts on show brings up no spinner at the top.
    if (refreshing_ && list_ && !list_->loading()) refreshing_ = false;
    empty_->setVisible(!any && !waiting);
    if (!any) {
        view_->setVideo(nullptr);
        chrome_->setPost(std::nullopt, QString());
        return;
    }
    // index_ can point past the end after the list shrinks, so it is clamped for reading: index 5
    // with 3 posts shows post 2. index_ itself stays as it is.
    const MomentPost& post = shown[std::clamp(index_, 0, int(shown.size()) - 1)];
    fenk::feed::FeedVideo* player = players_.value(post.id);
    view_->setObjectName(QStringLiteral("video-view-") + post.id);
    view_->setVideo(player);
    const auto item = firstVideo(post);
    // The real size is known only once the player is initialized; until then the fit rests on the
    // size given in the post, so it may change when the video opens.
    std::optional<QSize> natural;
    if (player && player->initialized()) natural = player->controller()->videoSize();
    fit_ = fitOf(item ? QSize(int(item->w), int(item->h)) : QSize(), natural);
    view_->setFit(fit_);
    const auto cover = media::safeMediaUrl(coverOf(post));
    if (cover) {
        if (QImage* image = covers_.object(*cover)) view_->setCover(*image);
        else {
            view_->setCover({});
            loadCover(*cover, false);
        }
    } else {
        view_->setCover({});
    }
    // Only a video shown whole has the blurred cover around it.
    QImage backdrop;
    // In the other cases backdrop stays null, and setting it below clears what the previous page
    // left behind.
    if (cover && fit_ == Qt::KeepAspectRatio) {
        if (QImage* small = backdrops_.object(*cover)) backdrop = *small;
        else loadCover(*cover, true);
    }
    view_->setBackdrop(backdrop);
    chrome_->setPost(post, env_.me ? env_.me() : QString());
}

// Loads one picture per key and calls showPage() when it arrives. The prefix keeps the cover and
// the small copy of the same url apart, so both can load at once.
void VideosPane::loadCover(const QString& url, bool backdrop) {
    const QString key = (backdrop ? QStringLiteral("b:") : QStringLiteral("c:")) + url;
    if (coverLoading_.contains(key)) return;
    const auto& loader = backdrop ? env_.smallCover : env_.cover;
    if (!loader) return;
    // Marked before the loader starts, so repeated showPage() calls during the load do not ask for
    // it again.
    coverLoading_.insert(key);
    QPointer<VideosPane> self(this);
    // Everything goes in as parameters, which live in the coroutine's frame. Captures would belong
    // to the temporary lambda and be gone when the coroutine resumes.
    fenk::detach([](QPointer<VideosPane> pane, QCoro::Task<QImage> loading, QString url, QString key,
                    bool backdrop) -> QCoro::Task<> {
        QImage image;
        try {
            image = co_await std::move(loading);
        } catch (...) {
            // A cover that cannot be had shows nothing.
        }
        // The pane may have been destroyed during the wait, so no member is touched before this
        // check.
        if (!pane) co_return;
        // Removed after a failure too, so a later showPage() can try again. A null image returns
        // before the repaint below, which keeps a failing url from loading in a loop.
        pane->coverLoading_.remove(key);
        if (image.isNull()) co_return;
        if (backdrop) {
            const QImage blurred = blurredBackdrop(image);
            pane->backdrops_.insert(url, new QImage(blurred), int(blurred.sizeInBytes()));
        } else {
            // QCache deletes an object that costs more than its whole budget, and showPage() would
            // then load it again and again. With the cap, a 4096x5000 picture of 4 bytes a pixel
            // (81,920,000) counts as 67,108,864: it stays and pushes out the others.
            pane->covers_.insert(url, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), 64 << 20)));
        }
        // If the user has moved on, this shows the current post's cover, and the late picture just
        // waits in the cache.
        pane->showPage();
    }(self, loader(url), url, key, backdrop), "video cover");
}

// The key's prefix picks the action; the post is the one on show, not one looked up from the rest
// of the key.
void VideosPane::press(const QString& key) {
    const QList<MomentPost> shown = posts();
    if (shown.isEmpty()) return;
    const MomentPost post = shown[std::clamp(index_, 0, int(shown.size()) - 1)];
    QPointer<QWidget> self(this);
    if (key.startsWith(QLatin1String("video-like-"))) {
        fenk::detach(ui::moments::toggleLike(self, post), "video like");
    } else if (key.startsWith(QLatin1String("video-save-"))) {
        fenk::detach(ui::feed::toggleSave(self, post), "video save");
    } else if (key.startsWith(QLatin1String("video-comment-"))) {
        ui::feed::openNote(this, post, QStringLiteral("video"));
    } else if (key.startsWith(QLatin1String("video-more-"))) {
        more(post);
    } else if (key.startsWith(QLatin1String("video-author-"))) {
        ui::moments::openProfile(this, post.author);
    } else if (key.startsWith(QLatin1String("video-text-"))) {
        ui::feed::openNote(this, post, std::nullopt);
    }
}

void VideosPane::more(const MomentPost& post) {
    QMenu sheet(this);
    QAction* nope = sheet.addAction(i18n::t(QStringLiteral("square.notInterested")));
    nope->setObjectName(QStringLiteral("video-not-interested"));
    // The menu runs its own event loop, in which the list may change. Only the id is carried over
    // it, and notInterested() looks the post up again and ignores one that is gone.
    const QString id = post.id;
    QPointer<VideosPane> self(this);
    if (sheet.exec(QCursor::pos()) == nope && self) notInterested(id);
}

void VideosPane::notInterested(const QString& id) {
    const QList<MomentPost> shown = posts();
    int at = -1;
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i].id == id) at = i;
    if (at < 0) return;
    // Reported before the removal, while the post still has its position.
    watch_.nope(id, at);
    // The last page going while on show: the one before it takes its place.
    const bool back = at == shown.size() - 1 && at > 0 && at == index_;
    // Stepped back before the removal, so index_ stays in range: with 5 posts and page 4 on show,
    // it becomes 3. When a middle page goes, index_ stays and the next post moves into its place.
    if (back) index_ = at - 1;
    list_->remove(id);
    common::toast(this, i18n::t(QStringLiteral("square.notInterestedDone")));
}

void VideosPane::wheelEvent(QWheelEvent* event) {
    // One page per notch (or per 120 units of a trackpad's stream), with a
    // short rest so one flick does not run through several pages.
    const qint64 now = Clock::I().nowMs();
    if (now - wheelAt_ > 400) wheelSum_ = 0;
    wheelSum_ += event->angleDelta().y();
    event->accept();
    if (std::abs(wheelSum_) < 120 || now - wheelAt_ < 250) return;
    wheelAt_ = now;
    // Qt gives a negative y when scrolling down, so a notch of -120 turns to the next page.
    const int direction = wheelSum_ < 0 ? 1 : -1;
    wheelSum_ = 0;
    goTo(index_ + direction);
}

// goTo() ignores pages out of range, so the ends need no check here. Unhandled keys go to the base
// class and skip the accept() below.
void VideosPane::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_PageDown:
        case Qt::Key_J: goTo(index_ + 1); break;
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_K: goTo(index_ - 1); break;
        case Qt::Key_Space: togglePlay(); break;
        case Qt::Key_F5: refresh(); break;
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace fenk::ui::videos

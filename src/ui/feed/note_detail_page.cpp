/*
 * Shows one note on a page: its video or pictures, music, text, topics and comments, with a bar to
 * comment, like and save. The widgets are built once in the constructor; afterwards the state
 * lives in post_ and a few fields beside it, and rebuild() writes that state onto the widgets
 * after a change. load() fetches a fresh copy and start() sets its video and music going. When a
 * collection's video ends, the same page moves on to the next note by swapping id_ and post_ and
 * loading again. The coroutines therefore check after a wait that the page still exists and, where
 * it matters, still shows the same note.
 */
#include "ui/feed/note_detail_page.h"

#include "api/biz_api.h"
#include "feed/story_requests.h"
#include "api/errors.h"
#include "engine/clock.h"
#include "feed/feed_events.h"
#include "feed/feed_music.h"
#include "im/moments/moment_texts.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/chat/frame/report_sheet.h"
#include "ui/chats/chats_env.h"
#include "ui/feed/collection_page.h"
#include "ui/feed/feed_video_view.h"
#include "ui/feed/note_comments.h"
#include "ui/feed/note_lists.h"
#include "ui/kit/menu.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_scroll.h"
#include "ui/moments/moment_images.h"
#include "ui/moments/moments_pages.h"
#include "ui/moments/post_actions.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <cmath>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fenk::ui::feed {

using fenk::moments::Moments;

// The note's pictures, one at a time: a sideways drag, a click at either
// edge or the Left and Right keys turn the page; a click elsewhere opens the
// picture in the media viewer (onOpen); "i/n" shows with two or more.
class PicturePager : public QWidget {
public:
    // The edge strips and the shortest swipe, in pixels. At a width of 360, a click at x below 64
    // turns back and one above 296 turns forward.
    static constexpr int kEdge = 64, kSwipe = 40;
    explicit PicturePager(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("note-swipe"));
        // A plain widget takes no keyboard focus, so without this the Left and Right keys would
        // not arrive here after a click.
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::PointingHandCursor);
        images_ = new moments::MomentImages([this] { update(); }, this);
    }
    std::function<void(int index)> onOpen;
    // Goes back to the first picture, so the caller must not call this on every refresh of the
    // same note.
    void setPictures(QStringList urls) {
        urls_ = std::move(urls);
        page_ = 0;
        update();
    }
    int page() const { return page_; }
    // Stops at both ends without wrapping: with three pictures, a turn forward from index 2 gives
    // clamp(3, 0, 2) = 2. An empty list stays at 0 because the upper bound is kept from falling to
    // -1.
    void turn(int delta) {
        page_ = std::clamp(page_ + delta, 0, std::max(0, int(urls_.size()) - 1));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (urls_.isEmpty()) return;
        images_->paint(p, rect(), urls_[page_], QColor(60, 60, 60), QColor(120, 120, 120));
        if (urls_.size() < 2) return;
        const QString counter = QStringLiteral("%1/%2").arg(page_ + 1).arg(urls_.size());
        const QRect pill(width() - 56, 10, 46, 22);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawRoundedRect(pill, 11, 11);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, counter);
    }
    void mousePressEvent(QMouseEvent* event) override { pressX_ = event->position().x(); }
    // The swipe is tested first, so a drag that ends in an edge strip follows its direction and
    // not the strip. Pressed at 200 and released at 150, it moved -50 and turns forward. A single
    // picture has no edge strips: a click anywhere on it opens it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || urls_.isEmpty()) return;
        const double x = event->position().x(), moved = x - pressX_;
        if (std::abs(moved) >= kSwipe) return turn(moved < 0 ? 1 : -1);
        if (urls_.size() > 1 && x < kEdge) return turn(-1);
        if (urls_.size() > 1 && x > width() - kEdge) return turn(1);
        if (onOpen) onOpen(page_);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Left) return turn(-1);
        if (event->key() == Qt::Key_Right) return turn(1);
        QWidget::keyPressEvent(event);
    }

private:
    double pressX_ = 0;
    moments::MomentImages* images_;
    QStringList urls_;
    int page_ = 0;
};

// The author in the top bar: avatar (30) and name (at most 160 wide); a
// click opens the author's profile. It lies over the bar's title label.
class NoteAuthorChip : public QWidget {
public:
    explicit NoteAuthorChip(QLabel* title) : QWidget(title) {
        setObjectName(QStringLiteral("note-author"));
        setCursor(Qt::PointingHandCursor);
        avatars_ = new AvatarPainter([this] { update(); }, this);
        // The chip is a child of the title label and in no layout, so it watches the label's
        // resize events to keep covering it.
        title->installEventFilter(this);
        setGeometry(title->rect());
    }
    std::function<void()> onOpen;
    void setAuthor(const QString& id, const QString& name, const QString& face) {
        id_ = id;
        name_ = name;
        face_ = face;
        update();
    }
    // The avatar and name as drawn, centred in the bar.
    QRect drawn() const {
        // The name's width, capped at 160, plus the avatar's 30 and a gap of 8. A name 90 wide
        // gives 128, which starts at x = 86 in a chip 300 wide.
        const int w = std::min(160, QFontMetrics(nameFont()).horizontalAdvance(name_)) + 30 + 8;
        return QRect((width() - w) / 2, (height() - 30) / 2, w, 30);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // False passes the event on, so the label still handles its own resize.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        if (id_.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect box = drawn();
        avatars_->paint(p, QRect(box.topLeft(), QSize(30, 30)), id_, name_, face_);
        p.setFont(nameFont());
        p.setPen(TgX::tg(this).textMain);
        const QRect text(box.left() + 38, box.top(), box.width() - 38, 30);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(p.font()).elidedText(name_, Qt::ElideRight, 160));
    }
    // The chip covers the whole title, but only a click on the drawn avatar and name counts.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && drawn().contains(event->position().toPoint()) && onOpen) onOpen();
    }

private:
    // Measuring and painting share this font; with two different ones the centring and the click
    // area would not fit the drawn name.
    QFont nameFont() const {
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    AvatarPainter* avatars_;
    QString id_, name_, face_;
};

namespace {

// Topic links in the theme's accent: rich text's default link blue is
// unreadable on the dark surface.
QString topicLink(const QString& topic, const QString& shown, const QColor& accent) {
    // Both texts are escaped because they land inside markup, the topic even inside a quoted
    // attribute. The one arg() call with three values fills all places in a single pass, so a "%2"
    // typed in a topic is not taken for a place marker.
    return QStringLiteral("<a href=\"topic:%1\" style=\"color:%3; text-decoration:none\">%2</a>")
        .arg(topic.toHtmlEscaped(), shown.toHtmlEscaped(), accent.name());
}

QString linkedText(const QString& text, const QColor& accent) {
    QString html;
    for (const auto& run : fenk::feed::topicRuns(text)) {
        // Plain runs are escaped before the line breaks become tags; the other way round the tags
        // themselves would show as text. "a<b" and a new line give "a&lt;b<br>".
        if (run.topic)
            html += topicLink(*run.topic, run.text, accent);
        else
            html += run.text.toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
    }
    return html;
}

QPushButton* flatButton(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// Members are initialized in the order the class declares them, so id_ has to stay declared before
// post_: it is copied from the post that post_ then moves away.
NoteDetailPage::NoteDetailPage(MomentPost post, std::optional<QString> feedPage, QWidget* parent)
    : Page(QString(), QStringLiteral("bg"), parent), id_(post.id), post_(std::move(post)), feedPage_(std::move(feedPage)) {
    setObjectName(QStringLiteral("note-detail-page"));
    // Start of the time that viewed() reports for this note.
    viewStart_ = Clock::I().nowMs();
    follow_ = new QPushButton(this);
    follow_->setObjectName(QStringLiteral("note-follow"));
    // Stays hidden until load() has learned the follow state; rebuild() then shows it.
    follow_->hide();
    connect(follow_, &QPushButton::clicked, this, [this] { fenk::detach(toggleFollow(), "note follow"); });
    addBarAction(follow_);
    more_ = flatButton(QStringLiteral("note-more"), this);
    more_->setText(QStringLiteral("⋯"));
    more_->setToolTip(i18n::t(QStringLiteral("common.more")));
    connect(more_, &QPushButton::clicked, this, &NoteDetailPage::showMenu);
    addBarAction(more_);

    content_ = new QWidget;
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 20);
    col->setSpacing(8);
    videoView_ = new FeedVideoView(content_);
    videoView_->setObjectName(QStringLiteral("note-video"));
    videoView_->setFit(Qt::KeepAspectRatio);
    videoView_->onTap = [this] {
        if (!video_) return;
        video_->wantPlay() ? video_->pause() : video_->play();
    };
    pager_ = new PicturePager(content_);
    pager_->onOpen = [this](int index) {
        if (!post_) return;
        // Leaves out the videos just as rebuild() does when it fills the pager, so the pager's
        // index points at the same picture in this list.
        QList<fenk::moments::MomentMedia> pictures;
        for (const auto& m : post_->media)
            if (!m.isVideo()) pictures << m;
        moments::openMedia(this, pictures, index);
    };
    // Without this label there is no chip, and rebuild() writes the author's name as the plain
    // page title.
    if (auto* bar = findChild<QLabel*>(QStringLiteral("appBarTitle"))) {
        author_ = new NoteAuthorChip(bar);
        author_->onOpen = [this] {
            if (post_) moments::openProfile(this, post_->author);
        };
    }
    col->addWidget(videoView_);
    col->addWidget(pager_);
    auto* text = new QWidget(content_);
    auto* tcol = new QVBoxLayout(text);
    tcol->setContentsMargins(16, 4, 16, 4);
    music_ = flatButton(QStringLiteral("note-music-label"), text);
    connect(music_, &QPushButton::clicked, this, [this] {
        if (!post_ || !post_->music) return;
        const auto m = fenk::feed::NoteMusic::fromJson(*post_->music);
        // Muting belongs to the shared music player and not to this note. The page does not watch
        // that value, so the label is refreshed by hand.
        fenk::feed::FeedMusic::I().setMuted(!fenk::feed::FeedMusic::I().muted.get(), m.mvol);
        rebuild();
    });
    coll_ = flatButton(QStringLiteral("note-coll-bar"), text);
    connect(coll_, &QPushButton::clicked, this, &NoteDetailPage::openCollection);
    title_ = new QLabel(text);
    title_->setObjectName(QStringLiteral("note-title-view"));
    QFont big = title_->font();
    big.setPixelSize(18);
    big.setWeight(QFont::DemiBold);
    title_->setFont(big);
    title_->setWordWrap(true);
    text_ = new QLabel(text);
    text_->setWordWrap(true);
    chips_ = new QLabel(text);
    chips_->setWordWrap(true);
    time_ = new QLabel(text);
    commentsHead_ = new QLabel(text);
    noComments_ = new QLabel(i18n::t(QStringLiteral("square.noComments")), text);
    noComments_->setAlignment(Qt::AlignCenter);
    noComments_->setProperty("role", "muted");
    comments_ = new NoteComments(content_);
    // Needs a signed-in user who wrote either the comment or the note. It runs at the moment of
    // asking, so it goes by the note shown then.
    comments_->mayDelete = [this](const MomentComment& c) {
        const auto me = chats::im().userID.get();
        return me && !me->isEmpty() && post_ && (c.user == *me || post_->author == *me);
    };
    connect(comments_, &NoteComments::replyTo, this, [this](const MomentComment& c) { reply(c); });
    connect(comments_, &NoteComments::deleteAsked, this, [this](const MomentComment& c) {
        if (post_) fenk::detach(moments::deleteComment(this, *post_, c), "note comment delete");
    });
    for (QLabel* l : {text_, chips_}) {
        l->setTextFormat(Qt::RichText);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(l, &QLabel::linkActivated, this, [this](const QString& link) {
            // The link made by topicLink() starts with the six characters "topic:", so mid(6)
            // leaves the topic: "topic:tea" opens the list for "tea".
            if (link.startsWith(QLatin1String("topic:"))) {
                if (auto* nav = Navigator::of(this)) nav->push(new NoteListPage(link.mid(6)));
            }
        });
    }
    // Wrapped texts take the whole width: a left-aligned item gets only its
    // hinted width and one line's height, which cut off every wrapped line
    // (a text's trailing "#topics" never showed).
    for (QWidget* w : std::initializer_list<QWidget*>{music_, coll_, title_, text_, chips_, time_, commentsHead_}) {
        // Reads the word wrap set above, so a label that should wrap must have it switched on
        // before this loop. The buttons are no labels and take the left-aligned branch.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap())
            tcol->addWidget(w);
        else
            tcol->addWidget(w, 0, Qt::AlignLeft);
    }
    tcol->addWidget(noComments_);
    col->addWidget(text);
    col->addWidget(comments_);
    col->addStretch(1);
    // Transparent, so the page's own surface shows behind the text in either
    // appearance (the scroll area's default grey put light text on light grey).
    bodyLayout()->addWidget(pageScroll(content_), 1);

    auto* bar = new QWidget(body());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    say_ = new QLineEdit(bar);
    say_->setObjectName(QStringLiteral("note-say"));
    say_->setMaxLength(300);
    send_ = new QPushButton(i18n::t(QStringLiteral("common.send")), bar);
    send_->setObjectName(QStringLiteral("note-send"));
    like_ = flatButton(QStringLiteral("note-like"), bar);
    save_ = flatButton(QStringLiteral("note-save"), bar);
    comment_ = flatButton(QStringLiteral("note-comment"), bar);
    row->addWidget(say_, 1);
    for (QPushButton* b : {send_, like_, save_, comment_}) row->addWidget(b);
    bodyLayout()->addWidget(bar);
    // Each keystroke rebuilds the page, because the first typed character swaps the like, save and
    // comment buttons for the send button. rebuild() must therefore not disturb things such as the
    // picture being looked at.
    connect(say_, &QLineEdit::textChanged, this, &NoteDetailPage::rebuild);
    connect(say_, &QLineEdit::returnPressed, this, [this] { fenk::detach(send(), "note comment"); });
    connect(send_, &QPushButton::clicked, this, [this] { fenk::detach(send(), "note comment"); });
    connect(like_, &QPushButton::clicked, this, [this] {
        if (post_) fenk::detach(moments::toggleLike(this, *post_), "note like");
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (post_) fenk::detach(toggleSave(this, *post_), "note save");
    });
    connect(comment_, &QPushButton::clicked, this, [this] { reply(std::nullopt); });

    connect(&Moments::I(), &Moments::changes, this, [this](const QString& id, const std::optional<MomentPost>& post) {
        if (id != id_) return;
        if (post) post_ = post;  // a deleted note keeps the shown copy
        rebuild();
    });
    // Names and faces are looked up while drawing the page, so a change to the known people needs
    // a refresh even when the note is the same.
    Moments::I().peopleTick.watch(this, [this](int) { rebuild(); });
    themes().changed.watch(this, [this](quint64) { rebuild(); });
    // Shows the note handed in by the caller at once, while load() fetches the fresh copy.
    rebuild();
    fenk::detach(load(), "note load");
}

// viewed() comes first because it reads the position of the video that is disposed of below. The
// video was created without a parent and its callback holds a plain pointer to this page, so the
// page has to end it here.
NoteDetailPage::~NoteDetailPage() {
    viewed();
    fenk::feed::FeedMusic::I().stop(QString::fromLatin1(kMusicOwner));
    if (video_) video_->dispose();
    delete video_.data();
}

// Works in two steps: the note is fetched, started and shown first, and only then is the follow
// state asked for, so a slow second answer does not hold up the note. The id is kept in a local
// because nextInColl() can change id_ during a wait.
QCoro::Task<> NoteDetailPage::load() {
    QPointer<NoteDetailPage> self(this);
    const QString id = id_;
    try {
        auto job = chats::im().biz().moment(id);
        const Json reply = co_await job;
        const MomentPost fresh = MomentPost::fromJson(reply);
        Moments::I().remember({fresh});
        // An answer for a note the page has left is still remembered in the store but no longer
        // shown, and loaded() is not emitted for it.
        if (!self || self->id_ != id) co_return;
        post_ = fresh;
        start(fresh);
        rebuild();
        const QString me = chats::im().userID.get().value_or(QString());
        // On the user's own note following_ stays empty, which keeps the follow button hidden.
        if (fresh.author != me) {
            bool on = false;
            // A try of its own, so that a failed follow request does not land in the handlers
            // below and count as a failure to load the note.
            try {
                auto state = chats::im().biz().followState(fresh.author);
                on = co_await state;
            } catch (...) {
                on = false;  // unknown reads as not followed
            }
            if (!self || self->id_ != id) co_return;
            following_ = on;
            rebuild();
        }
    } catch (const api::BizException& e) {
        if (!self) co_return;
        // rebuild() shows error_ only when there is no post_. A page opened with a copy of the
        // note therefore keeps showing that copy, even when the server answers 403 or 404.
        if (e.status == 404 || e.status == 403) error_ = i18n::t(QStringLiteral("momentDetail.gone"));
        if (!post_ && !error_) error_ = common::errText(e);
        rebuild();
    } catch (const std::exception& e) {
        if (!self) co_return;
        if (!post_) error_ = common::errText(e);
        rebuild();
    }
    // Emitted after success and after a handled failure alike: it says that loading ended, not
    // that a note arrived.
    if (self) emit self->loaded();
}

// Replaces whatever played before with the video and music of this note. Only the first video
// among the media is used.
void NoteDetailPage::start(const MomentPost& post) {
    std::optional<QString> address;
    for (const auto& m : post.media)
        if (m.isVideo()) {
            address = media::safeMediaUrl(m.url);
            break;
        }
    if (video_) {
        video_->dispose();
        video_->deleteLater();
    }
    // Cleared at once, although the old object is only deleted later: onVideo() and joinMusic()
    // test video_ and so stop working on the old one.
    video_ = nullptr;
    follower_.reset();
    auto& music = fenk::feed::FeedMusic::I();
    const QString owner = QString::fromLatin1(kMusicOwner);
    const std::optional<fenk::feed::NoteMusic> tune =
        post.music ? std::optional(fenk::feed::NoteMusic::fromJson(*post.music)) : std::nullopt;
    // Music without a video starts right away. With a video the old tune is only stopped here, and
    // joinMusic() brings in the new one once it is ready, so that it can start from the video's
    // position.
    if (!tune || address) music.stop(owner);
    else fenk::detach(music.play(owner, *tune), "note music");
    if (!address) return;
    auto* video = new fenk::feed::FeedVideo(*address, [this] { onVideo(); });
    const auto place = post.coll ? fenk::feed::CollRef::fromJson(*post.coll) : fenk::feed::CollRef{};
    // A video loops unless its collection has a later note, because onVideo() recognizes the end
    // only on a video that does not loop. Index 2 of 5 plays once and moves on; index 5 of 5
    // loops, and so does a note outside a collection.
    video->looping = !(post.coll && place.index < place.total);
    video->volume = tune ? fenk::feed::volumeOf(tune->vol) : 1.0;
    video_ = video;
    videoView_->setVideo(video);
    video->play();
    if (tune) fenk::detach(joinMusic(video_, *tune), "note music join");
}

// The video is already playing while the music is prepared, so its position is read after the
// wait: if preparing took until the video reached 2000 ms, the music is moved to match 2000 ms and
// not 0.
QCoro::Task<> NoteDetailPage::joinMusic(QPointer<fenk::feed::FeedVideo> video, fenk::feed::NoteMusic music) {
    QPointer<NoteDetailPage> self(this);
    const QString owner = QString::fromLatin1(kMusicOwner);
    const bool ready = co_await fenk::feed::FeedMusic::I().prepare(owner, music);
    // Moved on or started again meanwhile: the old music is not attached.
    if (!self || !video || self->video_ != video || !ready) co_return;
    const qint64 at = video->controller() ? video->controller()->positionMs() : 0;
    fenk::feed::FeedMusic::I().seekFrom(owner, at);
    follower_ = ui::videos::MusicFollower::of(owner);
    // Feeds the new follower the video's present state, instead of leaving it without one until
    // the video's next callback.
    onVideo();
}

// The video calls this on its changes, possibly before it has a controller. It passes the player's
// state to the music follower and watches for the end of a collection's video.
void NoteDetailPage::onVideo() {
    if (!post_ || !video_ || !video_->controller()) return;
    auto* player = video_->controller();
    if (follower_) follower_->update(player->buffering(), player->playing(), player->positionMs());
    // The callback can come several times at the end position, so advancing_ lets only one move to
    // the next note run. A duration of 0 is not taken for an end, or position 0 would already
    // count as finished.
    if (!advancing_ && video_->initialized() && !video_->looping && player->durationMs() > 0 &&
        player->positionMs() >= player->durationMs()) {
        advancing_ = true;
        QPointer<NoteDetailPage> self(this);
        // Page and post are passed as parameters because a coroutine copies those into its own
        // frame. Captures would be gone with the temporary lambda after the first wait.
        fenk::detach([](QPointer<NoteDetailPage> page, MomentPost post) -> QCoro::Task<> {
            if (page) co_await page->nextInColl(post);
            if (page) page->advancing_ = false;
        }(self, *post_), "note next in collection");
    }
}

// Looks up the collection's notes, picks the one after this post and turns the page into that note
// without opening a new one. When there is no next note, the page stays as it is.
QCoro::Task<> NoteDetailPage::nextInColl(MomentPost post) {
    if (!post.coll) co_return;
    QPointer<NoteDetailPage> self(this);
    const auto place = fenk::feed::CollRef::fromJson(*post.coll);
    try {
        auto job = chats::im().biz().collection(place.id);
        const Json reply = co_await job;
        const auto page = moments::readPostPage(reply);
        Moments::I().remember(page.posts);
        QStringList ids;
        for (const auto& p : page.posts) ids << p.id;
        const auto next = fenk::feed::nextInColl(ids, post.id);
        if (!next || !self) co_return;
        // Has to run before id_ changes and before load() replaces the video, since it reports the
        // old id and the old video's position.
        viewed();
        id_ = *next;
        post_ = Moments::I().cached(*next);
        // The follow state belonged to the previous author, so the button hides until load() has
        // asked again.
        following_.reset();
        error_.reset();
        rebuild();
        co_await load();
    } catch (...) {
        // The finished video stays on its last frame.
    }
}

// Closes the viewing time of the current note and starts that of the next. An event is recorded
// only when the page was opened with a feed page, but the clock restarts either way.
void NoteDetailPage::viewed() {
    const qint64 now = Clock::I().nowMs();
    if (feedPage_) {
        std::optional<qint64> pct;
        // The share of the video reached, as a whole percentage: 7000 of 12000 ms is 58.3 and
        // gives 58. It is clamped because the position may lie past the duration, and left empty
        // without a video that is ready.
        if (video_ && video_->initialized() && video_->controller()->durationMs() > 0) {
            const double share = double(video_->controller()->positionMs()) / double(video_->controller()->durationMs());
            pct = std::clamp<qint64>(qRound64(share * 100), 0, 100);
        }
        fenk::feed::FeedEvents::I().add(QStringLiteral("view"), id_, *feedPage_, std::nullopt, now - viewStart_, pct);
    }
    viewStart_ = now;
}

void NoteDetailPage::reply(std::optional<MomentComment> comment) {
    const QString me = chats::im().userID.get().value_or(QString());
    // Answering one's own comment becomes a plain comment on the note. The comment button passes
    // nothing, which also drops a reply target chosen earlier.
    replyTo_ = comment && comment->user != me ? comment : std::nullopt;
    say_->setFocus();
    rebuild();
}

QCoro::Task<> NoteDetailPage::send() {
    const QString text = say_->text().trimmed();
    // sending_ is tested here because the Return key still works while the send button is
    // disabled; without it a second Return would send the text twice.
    if (!post_ || text.isEmpty() || sending_) co_return;
    QPointer<NoteDetailPage> self(this);
    sending_ = true;
    rebuild();
    const bool stored =
        co_await moments::sendComment(this, moments::CommentTarget::make(*post_, replyTo_), text);
    if (!self) co_return;
    sending_ = false;
    // After a failure the text and the reply target stay, so the user can send again without
    // typing anew.
    if (stored) {
        say_->clear();
        replyTo_.reset();
    }
    // clear() has already rebuilt the page through textChanged, but with replyTo_ still set; this
    // call brings back the normal placeholder.
    rebuild();
}

// Shows the new state before the server answers, then takes the server's answer as the final one.
// A failure restores the earlier state and shows the error. While the follow state is unknown
// there is nothing to flip, so nothing is sent.
QCoro::Task<> NoteDetailPage::toggleFollow() {
    if (!post_ || !following_) co_return;
    QPointer<NoteDetailPage> self(this);
    const bool before = *following_;
    following_ = !before;
    rebuild();
    try {
        auto job = chats::im().biz().setFollow(post_->author, !before);
        const bool now = co_await job;
        if (self) following_ = now;
    } catch (const std::exception& e) {
        if (!self) co_return;
        following_ = before;
        common::toast(this, common::errText(e));
    }
    if (self) rebuild();
}

void NoteDetailPage::showMenu() {
    if (!post_) return;
    const QString me = chats::im().userID.get().value_or(QString());
    QMenu menu(this);
    QStringList choices;
    if (post_->author == me) {
        choices << QStringLiteral("delete");
    } else {
        choices << QStringLiteral("report");
        // Only a public note's author can be blocked from here.
        if (post_->visibility && post_->visibility->mode == QLatin1String("square")) choices << QStringLiteral("block");
    }
    for (const QString& c : choices) {
        const QString key = c == QLatin1String("delete") ? QStringLiteral("common.delete")
                            : c == QLatin1String("report") ? QStringLiteral("square.report")
                                                            : QStringLiteral("square.block");
        // The entry carries the untranslated choice as its data, so menuChoice() does not depend
        // on the language of the label.
        menu.addAction(i18n::t(key))->setData(c);
    }
    // Under the button at the window's right edge: kept inside the window.
    QAction* chosen = menu.exec(ui::dropDownAt(more_, menu.sizeHint()));
    if (chosen) menuChoice(chosen->data().toString());
}

void NoteDetailPage::menuChoice(const QString& choice) {
    if (!post_) return;
    // A copy, because the acts below outlive this call and post_ may meanwhile change to another
    // note of the collection.
    const MomentPost post = *post_;
    QPointer<NoteDetailPage> self(this);
    if (choice == QLatin1String("delete")) {
        fenk::detach([](QPointer<NoteDetailPage> page, MomentPost p) -> QCoro::Task<> {
            co_await moments::deletePost(page.data(), p);
            // The page closes only if the store no longer holds the note, so it stays open when
            // the deletion did not happen.
            if (page && !Moments::I().cached(p.id) && page->navigator()) page->finish();
        }(self, post), "note delete");
    } else if (choice == QLatin1String("report")) {
        fenk::detach(report_sheet::showReportSheet(
                         this, chats::im().biz(),
                         {{"type", "moment"}, {"targetID", post.id.toStdString()}, {"senderID", post.author.toStdString()}}),
                     "note report");
    } else if (choice == QLatin1String("block")) {
        fenk::detach(blockAuthor(post), "note block");
    }
}

QCoro::Task<> NoteDetailPage::blockAuthor(MomentPost post) {
    QPointer<NoteDetailPage> self(this);
    auto asking = common::confirm(this, i18n::t(QStringLiteral("square.block")),
                                  {.body = i18n::t(QStringLiteral("square.blockMsg")),
                                   .ok = i18n::t(QStringLiteral("square.block")),
                                   .danger = true});
    // The wait comes first in the condition, so the page is tested after the dialog has closed and
    // not before.
    if (!co_await std::move(asking) || !self) co_return;
    try {
        auto job = fenk::stories::requests::squareBlock(chats::im().biz(), post.author);
        co_await job;
        // Reached only when the request succeeded; on an error the page stays open and shows a
        // toast.
        if (self && self->navigator()) self->finish();
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
    }
}

void NoteDetailPage::openCollection() {
    if (!post_ || !post_->coll) return;
    const auto place = fenk::feed::CollRef::fromJson(*post_->coll);
    if (place.id.isEmpty()) return;
    if (auto* nav = Navigator::of(this)) nav->push(new CollectionPage(place.id));
}

// Writes the whole state onto the widgets and can be called at any time and as often as needed.
// Whoever changes post_, following_, replyTo_, sending_ or error_ calls it afterwards.
void NoteDetailPage::rebuild() {
    const QString me = chats::im().userID.get().value_or(QString());
    const bool has = post_.has_value();
    more_->setVisible(has);
    follow_->setVisible(has && following_.has_value() && post_->author != me);
    if (following_) {
        follow_->setText(i18n::t(*following_ ? QStringLiteral("feed.following") : QStringLiteral("feed.follow")));
        follow_->setFlat(*following_);
    }
    // No note to show: the author and the content are hidden, and the title carries the error, or
    // nothing while loading.
    if (!has) {
        if (author_) author_->setAuthor({}, {}, {});
        setTitle(error_.value_or(QString()));
        content_->setVisible(false);
        return;
    }
    content_->setVisible(true);
    const MomentPost& p = *post_;
    // The name stored in the note wins; the people store is asked only when the note has none. The
    // face below follows the same rule.
    const QString name = p.authorName.isEmpty() ? Moments::I().nameOf(p.author) : p.authorName;
    if (author_) {
        setTitle(QString());
        author_->setAuthor(p.author, name, p.authorFace.isEmpty() ? Moments::I().faceOf(p.author) : p.authorFace);
    } else {
        setTitle(name);
    }
    const int width = std::max(320, this->width());
    const auto& first = p.media.isEmpty() ? fenk::moments::MomentMedia{} : p.media.first();
    // Width times the cover ratio, held between 200 and 70% of the page's height. A page 400 wide
    // and 800 high with a ratio of 1.5 wants 600 and gets 560. The minimum sizes of 320 and 480
    // stand in while the page is still small, as before its first layout.
    const int mediaH = std::clamp(int(width * fenk::feed::coverRatio(first.w, first.h)), 200,
                                  std::max(200, int(0.7 * std::max(480, this->height()))));
    bool anyVideo = false;
    QStringList pictures;
    for (const auto& m : p.media) {
        if (m.isVideo()) anyVideo = true;
        else pictures << m.url;
    }
    videoView_->setVisible(anyVideo);
    videoView_->setFixedHeight(mediaH);
    // A single video is enough to hide the pager, so pictures beside a video are not shown.
    pager_->setVisible(!anyVideo && !pictures.isEmpty());
    pager_->setFixedHeight(mediaH);
    // The pager remembers in a property which note it was filled for. Without this test every
    // rebuild, even one from a keystroke, would throw the user back to the first picture.
    if (!anyVideo && pager_->property("for").toString() != p.id) {
        pager_->setProperty("for", p.id);
        pager_->setPictures(pictures);
    }
    music_->setVisible(p.music.has_value());
    if (p.music) {
        const auto m = fenk::feed::NoteMusic::fromJson(*p.music);
        const bool muted = fenk::feed::FeedMusic::I().muted.get();
        music_->setText((muted ? QStringLiteral("🔇 ") : QStringLiteral("♪ ")) + m.title + QStringLiteral("  ·  ") +
                        i18n::t(muted ? QStringLiteral("feed.music.unmute") : QStringLiteral("feed.music.mute")));
    }
    coll_->setVisible(p.coll.has_value());
    if (p.coll) coll_->setText(fenk::feed::collLine(fenk::feed::CollRef::fromJson(*p.coll)) + QStringLiteral("  ›"));
    title_->setVisible(!p.title.isEmpty());
    title_->setText(p.title);
    text_->setVisible(!p.text.isEmpty());
    const QColor accent = TgX::tg(this).accent;
    const QString collStyle = QStringLiteral("QPushButton { text-align: left; padding: 8px 10px; border: none; "
                                             "border-radius: 8px; background: rgba(%1, %2, %3, 26); color: %4; }")
                                  .arg(accent.red())
                                  .arg(accent.green())
                                  .arg(accent.blue())
                                  .arg(accent.name());
    if (coll_->styleSheet() != collStyle) coll_->setStyleSheet(collStyle);  // restyling re-polishes
    text_->setText(linkedText(p.text, accent));
    QStringList chips;
    // Topics already linked in the text are not repeated: with the text "Hello #cat" and the
    // topics cat and tea, only #tea gets a chip.
    for (const QString& t : p.topics)
        if (!p.text.contains(QStringLiteral("#") + t))
            chips << topicLink(t, QStringLiteral("#") + t, accent);
    chips_->setVisible(!chips.isEmpty());
    chips_->setText(chips.join(QStringLiteral("&nbsp;&nbsp;")));
    QString when = fenk::moments::momentTime(p.createdAt);
    // Every mode other than "square" gets the friends label; a note without visibility data gets
    // none.
    if (p.visibility && p.visibility->mode != QLatin1String("square"))
        when += QStringLiteral(" · ") + i18n::t(QStringLiteral("feed.vis.friends"));
    time_->setText(when);
    commentsHead_->setText(i18n::t(QStringLiteral("square.commentsN"), {{"n", int(p.comments.size())}}));
    noComments_->setVisible(p.comments.isEmpty());
    comments_->setComments(p.comments);
    say_->setPlaceholderText(replyTo_ ? i18n::t(QStringLiteral("components.momentList.replyTo"),
                                                {{"name", Moments::I().nameOf(replyTo_->user)}})
                                      : i18n::t(QStringLiteral("feed.sayPh")));
    // Trimmed like the text in send(), so spaces alone do not bring up a send button that would do
    // nothing.
    const bool typing = !say_->text().trimmed().isEmpty();
    send_->setVisible(typing);
    send_->setEnabled(!sending_);
    for (QPushButton* b : {like_, save_, comment_}) b->setVisible(!typing);
    like_->setText((p.likedBy(me) ? QStringLiteral("♥ ") : QStringLiteral("♡ ")) + i18n::compactCount(p.likes.size()));
    save_->setText((p.saved ? QStringLiteral("★ ") : QStringLiteral("☆ ")) + i18n::compactCount(p.saves));
    comment_->setText(QStringLiteral("💬 ") + i18n::compactCount(p.comments.size()));
}

// The post is shown at once while the page loads a fresh copy. With a feedPage the page records
// how long the note was viewed; without one it records nothing. Outside a navigator the call has
// no effect.
void openNote(QWidget* context, const MomentPost& post, std::optional<QString> feedPage) {
    if (auto* nav = Navigator::of(context)) nav->push(new NoteDetailPage(post, std::move(feedPage)));
}

}  // namespace fenk::ui::feed

#include "moc_note_detail_page.cpp"

/*
 * Shows the square's friends, discover and videos panes under one bar and keeps them in step with
 * two shared values: the current pane name and whether the square is enabled. A title button only
 * sets the pane name; the watcher then calls paneChanged(), which restyles the bar, places the
 * parts, switches the stack and pauses or resumes impression tracking. The panes are built
 * together once the tab is shown, unless the square is known to be off, and discarded when it goes
 * off. Colours and title sizes follow the blend value of the video tint.
 */
#include "ui/square/square_tab.h"

#include "feed/square_state.h"
#include "im/moments/moments_store.h"

#include "api/biz_api.h"
#include "feed/feed_events.h"
#include "feed/imp_tracker.h"
#include "feed/story_requests.h"
#include "feed/story_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/feed/note_fall.h"
#include "ui/feed/note_lists.h"
#include "ui/kit/navigator.h"
#include "ui/moments/compose_page.h"
#include "ui/square/square_hooks.h"
#include "ui/square/square_search_page.h"
#include "ui/stories/stories_row.h"
#include "ui/stories/story_open.h"
#include "ui/home/home_services.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/video_tint.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QDynamicPropertyChangeEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace fenk::ui::square {

namespace {

// The order here is a contract: a name's index is also the index of its title in titles_ and of
// its page in panes_. The names end up in object names and translation keys as well.
const QStringList& paneNames() {
    static const QStringList names = {QStringLiteral("friends"), QStringLiteral("discover"), QStringLiteral("videos")};
    return names;
}

// The sheet set here lasts until restyle(), which replaces it with one that has colour and font
// size.
QPushButton* barButton(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // Bare titles and icons, not the theme's filled buttons.
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0 6px; }"));
    return b;
}

constexpr int kSquareBarHeight = 52;
const QColor kSquareVideoGround = QColor::fromRgba(0xFF110D0C);

// The shade under the floating bar over a video: dark at the top, fading out.
class SquareTopShade : public QWidget {
public:
    explicit SquareTopShade(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("square-top-shade"));
        // The shade reaches below the bar and lies above the panes, so clicks must pass through it
        // to the pane beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Runs from 0 to 1 and is written by restyle(), which also asks for the repaint.
    double strength = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        if (strength <= 0) return;
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        QColor top = kSquareVideoGround;
        // At half strength the top edge has an alpha of 0.16. The lower stop is the same colour
        // with alpha 0, so only the opacity changes on the way down.
        top.setAlphaF(0.32 * strength);
        QColor clear = kSquareVideoGround;
        clear.setAlpha(0);
        g.setColorAt(0, top);
        g.setColorAt(1, clear);
        p.fillRect(rect(), g);
    }
};

}  // namespace

// The static inside the function is made on the first call, so wiring code can set the hook
// without depending on the order of static initialisation. build() reads it once, so a hook set
// later takes effect only when the panes are built again.
std::function<QWidget*(QWidget* parent)>& videosPaneHook() {
    static std::function<QWidget*(QWidget*)> hook;
    return hook;
}

// One value for the whole process. A tab made later opens on the pane chosen last, and "discover"
// is just the starting value.
Observable<QString>& squarePane() {
    static Observable<QString> pane{QStringLiteral("discover")};
    return pane;
}

SquareTab::SquareTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("square-page"));
    setAutoFillBackground(true);
    shade_ = new SquareTopShade(this);
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("square-bar"));
    bar_->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(12, 0, 12, 0);
    for (const QString& pane : paneNames()) {
        auto* title = barButton(QStringLiteral("square-pane-") + pane,
                                i18n::t(QStringLiteral("feed.pane.") + pane), bar_);
        // The button does not switch anything itself, so a pane set from elsewhere takes the same
        // path as a click.
        connect(title, &QPushButton::clicked, this, [pane] { squarePane().set(pane); });
        titles_ << title;
        row->addWidget(title, 0, Qt::AlignBottom);
    }
    row->addStretch(1);
    auto* search = barButton(QStringLiteral("square-search"), QStringLiteral("🔍"), bar_);
    search->setToolTip(i18n::t(QStringLiteral("feed.search.title")));
    connect(search, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::rootOf(this)) nav->push(new SquareSearchPage());
    });
    auto* reload = barButton(QStringLiteral("square-refresh"), QStringLiteral("⟳"), bar_);
    reload->setToolTip(i18n::t(QStringLiteral("feed.refresh")));
    connect(reload, &QPushButton::clicked, this, &SquareTab::refreshPane);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    // The refresh key acts only while the focus is in this tab or one of its children.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &SquareTab::refreshPane);
    auto* publish = barButton(QStringLiteral("square-publish"), QStringLiteral("＋"), bar_);
    publish->setToolTip(i18n::t(QStringLiteral("feed.publish.title")));
    connect(publish, &QPushButton::clicked, this, [this] { openPublish(this); });
    row->addWidget(reload);
    row->addWidget(search);
    row->addWidget(publish);
    off_ = new QLabel(i18n::t(QStringLiteral("square.off")), this);
    off_->setObjectName(QStringLiteral("square-off"));
    off_->setAlignment(Qt::AlignCenter);
    off_->hide();
    tint_ = new VideoTint(this, [this](double) { restyle(); });
    squarePane().watch(this, [this](const QString& pane) { paneChanged(pane); });
    // The state has three values: on, off and not yet known. An unset one is passed on as unknown,
    // which does not count as off.
    fenk::square::squareMe().watch(this, [this](const std::optional<fenk::stories::SquareMe>& me) {
        setEnabled_(me ? std::optional<bool>(me->enabled) : std::nullopt);
    });
    if (const auto& me = fenk::square::squareMe().get()) setEnabled_(me->enabled);
    tint_->setVideos(squarePane().get() == QLatin1String("videos"));
    restyle();
}

SquareTab::~SquareTab() {
    // discard() may have disposed and reset the tracker already, hence the check.
    if (tracker_) tracker_->dispose();
}

void SquareTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Must be set before build(), which reads it to decide whether tracking may run.
    shown_ = true;
    // An unknown state builds too, so the panes need not wait for the first answer. Only a known
    // "off" holds them back.
    if (!panes_ && enabled_ != std::optional<bool>(false)) build();
    if (tracker_ && squarePane().get() == QLatin1String("discover")) tracker_->resume();
    // True only while the tab is on screen with the videos pane current; hideEvent() takes it
    // back.
    HomeServices::I().squareVideos.set(squarePane().get() == QLatin1String("videos"));
    came();
}

void SquareTab::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shown_ = false;
    if (tracker_) tracker_->pause();
    HomeServices::I().squareVideos.set(false);
    flushSoon();
}

void SquareTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // restyle() resets the font and sheet of every bar button, so a resize calls it only when the
    // title size really changes. The geometry is set each time.
    if (currentTitleSize() != titleSize_) restyle();
    placeParts();
}

// The current pane's title is large, but never larger than the bar leaves room
// for: squeezed below its width, the button clipped it at both ends.
int SquareTab::currentTitleSize() const {
    constexpr int kLarge = 26, kSmallest = 18, kPadding = 12 + 4;
    const QString pane = squarePane().get();
    // 24 stands for the bar's side margins of 12 each. At a width of 400 this leaves 376; with 18
    // of spacing, 142 for the other titles and 138 for the icon buttons, 78 remain. A title 60
    // wide at size 26 needs 76 with padding and keeps that size, while a wider one is tried at 25,
    // 24 and so on.
    int room = width() - 24;
    QFont other = font();
    // The size and weight must match what restyle() gives the titles that are not current, or the
    // measured room is wrong.
    other.setPixelSize(17);
    other.setWeight(QFont::DemiBold);
    QString current;
    for (int i = 0; i < titles_.size(); ++i) {
        room -= bar_->layout()->spacing();
        if (paneNames()[i] == pane) current = titles_[i]->text();
        else room -= QFontMetrics(other).horizontalAdvance(titles_[i]->text()) + kPadding;
    }
    for (auto* b : bar_->findChildren<QPushButton*>())
        if (!titles_.contains(b)) room -= b->sizeHint().width() + bar_->layout()->spacing();
    for (int size = kLarge; size > kSmallest; --size) {
        QFont f = font();
        f.setPixelSize(size);
        f.setWeight(QFont::Bold);
        // Measured with the same weight and letter spacing that restyle() applies to the current
        // title.
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
        if (QFontMetrics(f).horizontalAdvance(current) + kPadding <= room) return size;
    }
    // Returned without measuring, so this is the floor even where the title does not fit.
    return kSmallest;
}

// Qt sends this event when setProperty() changes "narrow" on the tab, which is how the owner
// switches the safe top on or off. The event still goes on to the base class.
bool SquareTab::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "narrow")
        setSafeTop(property("narrow").toBool());
    return QWidget::event(event);
}

// Runs on each show to bring the enabled state, the feed settings and the public stories up to
// date.
void SquareTab::came() {
    QPointer<SquareTab> self(this);
    // The pointer is a parameter and not a capture on purpose. The lambda object is gone at the
    // end of this statement, captures included, while parameters are copied into the coroutine and
    // live as long as it does.
    fenk::detach([](QPointer<SquareTab> tab) -> QCoro::Task<> {
        // The shared square state; a failure keeps what the tab showed.
        auto job = fenk::square::refreshSquareMe([] { return fenk::stories::requests::squareMe(chats::im().biz()); });
        const auto me = co_await std::move(job);
        if (tab && me) tab->setEnabled_(me->enabled);
    }(self), "square state");
    fenk::detach(fenk::feed::FeedEvents::I().loadSettings(), "feed settings");
    if (panes_) loadPublic();
}

ui::stories::StoriesRow* SquareTab::circles() const {
    return circles_.data();
}

// Friends draws on three sources, so all three are reloaded: the notes, the story store and the
// public stories. On the videos pane this does nothing.
void SquareTab::refreshPane() {
    if (!panes_) return;
    const QString pane = squarePane().get();
    if (pane == QLatin1String("friends")) {
        if (friends_) fenk::detach(friends_->refresh(), "square friends refresh");
        fenk::detach(fenk::stories::storyStore().load(), "square stories");
        loadPublic();
    } else if (pane == QLatin1String("discover")) {
        if (discover_) fenk::detach(discover_->refresh(), "square discover refresh");
    }
}

void SquareTab::loadPublic() {
    // The row is passed as a guarded pointer because discard() can delete it during the request;
    // the reply then has nowhere to go and is ignored. A failure leaves the row showing what it
    // had.
    fenk::detach([](QPointer<ui::stories::StoriesRow> row) -> QCoro::Task<> {
        try {
            auto job = fenk::stories::requests::squareStoriesBy(chats::im().biz(), 30);
            const auto items = co_await std::move(job);
            QStringList users;
            for (const auto& item : items) users << item.user;
            // People are asked for before the row receives its items.
            fenk::moments::Moments::I().ensurePeople(users);
            if (row) row->setPublic(items);
        } catch (...) {
        }
    }(circles_), "square public stories");
}

// Going off throws the panes away. Coming on builds them only if the tab is showing; otherwise the
// next showEvent() does it.
void SquareTab::setEnabled_(std::optional<bool> enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    const bool off = enabled == std::optional<bool>(false);
    off_->setVisible(off);
    bar_->setVisible(!off);
    // Harmless on a pane without video, as the shade paints nothing at strength 0.
    shade_->setVisible(!off);
    if (off) discard();
    else if (shown_ && !panes_) build();
    placeParts();
}

void SquareTab::setSafeTop(bool on) {
    if (on == safeTop_) return;
    safeTop_ = on;
    placeParts();
}

double SquareTab::blend() const {
    return tint_->blend();
}

int SquareTab::topInset() const {
    // Qt widgets on the desktop have no safe area: the inset is 0 there.
    return 0;
}

// No layout manages these parts, so this must run after each change of size, pane, safe top or
// enabled state.
void SquareTab::placeParts() {
    const int top = safeTop_ ? topInset() : 0;
    const bool videos = squarePane().get() == QLatin1String("videos");
    bar_->setGeometry(0, 0, width(), top + kSquareBarHeight);
    bar_->layout()->setContentsMargins(12, top, 12, 0);
    off_->setGeometry(rect());
    // Over the video the bar floats: the panes start at the very top.
    const int panesTop = videos ? 0 : top + kSquareBarHeight;
    // In a tab 800 high with no top inset, friends and discover start at 52 and get 748, while
    // videos start at 0 and get the full 800. The lower bound of 0 covers a tab shorter than the
    // bar.
    if (panes_) panes_->setGeometry(0, panesTop, width(), std::max(0, height() - panesTop));
    shade_->setGeometry(0, 0, width(), top + kSquareBarHeight + 44);
    // The stack is made after the bar and shade and would cover them. The shade is raised first so
    // that the bar ends up above it.
    shade_->raise();
    bar_->raise();
}

// Makes all three panes in one go, whichever is current. Callers check that panes_ is null first,
// since a second call would leave the old stack behind.
void SquareTab::build() {
    using ui::feed::NoteFall;
    panes_ = new QStackedWidget(this);
    panes_->setObjectName(QStringLiteral("square-panes"));

    // Friends: the stories row above the friends' notes.
    friends_ = ui::feed::notesList(
        [](std::optional<QString> before) { return chats::im().biz().notesFriends(std::move(before)); }, this);
    auto* friendsPane = new QWidget(panes_);
    friendsPane->setObjectName(QStringLiteral("square-friends"));
    auto* fcol = new QVBoxLayout(friendsPane);
    fcol->setContentsMargins(0, 0, 0, 0);
    auto* circles = new ui::stories::StoriesRow(fenk::stories::storyStore(), true, friendsPane);
    circles->setEmptyText(i18n::t(QStringLiteral("feed.row.empty")));
    circles_ = circles;
    fcol->addWidget(circles);
    fcol->addWidget(new NoteFall(friends_, i18n::t(QStringLiteral("feed.friendsEmpty")), nullptr, friendsPane), 1);
    fenk::detach(fenk::stories::storyStore().load(), "square stories");
    loadPublic();

    // Discover: the recommended notes, whose impressions are tracked.
    discover_ = ui::feed::notesList(
        [](std::optional<QString> cursor) { return chats::im().biz().notesDiscover(cursor.value_or(QString())); }, this);
    tracker_ = std::make_unique<fenk::feed::ImpTracker>(fenk::feed::FeedEvents::I());
    auto* discoverFall = new NoteFall(discover_, i18n::t(QStringLiteral("feed.discoverEmpty")), tracker_.get(), panes_);
    discoverFall->setObjectName(QStringLiteral("discover-fall"));
    // Tracking waits while another pane is current; paneChanged() resumes it.
    if (!(shown_ && squarePane().get() == QLatin1String("discover"))) tracker_->pause();

    // Videos: made by the short-videos screens when they are there.
    videos_ = videosPaneHook() ? videosPaneHook()(panes_) : nullptr;
    // Covers both an unset hook and one that returns null, so the stack gets its third page in any
    // case.
    if (!videos_) {
        auto* none = new QLabel(i18n::t(QStringLiteral("feed.videos.none")), panes_);
        none->setAlignment(Qt::AlignCenter);
        videos_ = none;
    }
    videos_->setObjectName(QStringLiteral("square-videos"));
    // Added in the order of paneNames(), which paneChanged() and paneWidget() rely on for their
    // index.
    panes_->addWidget(friendsPane);
    panes_->addWidget(discoverFall);
    panes_->addWidget(videos_);
    // Qt keeps a child hidden when it is added to a parent already on screen, so it has to be
    // shown explicitly.
    panes_->show();
    // Selects the current page and, through placeParts(), sizes the new stack and puts the bar
    // back on top.
    paneChanged(squarePane().get());
}

// The tracker is disposed before anything else goes. Clearing panes_ makes the other methods skip
// the missing parts, and the shared pane name stays, so a later build() opens on the same pane.
void SquareTab::discard() {
    if (!panes_) return;
    if (tracker_) tracker_->dispose();
    panes_->deleteLater();
    panes_ = nullptr;
    videos_ = nullptr;
    if (friends_) friends_->deleteLater();
    if (discover_) discover_->deleteLater();
    tracker_.reset();
}

// Null before build(), after discard() and for an unknown name.
QWidget* SquareTab::paneWidget(const QString& pane) const {
    const int at = paneNames().indexOf(pane);
    return panes_ && at >= 0 ? panes_->widget(at) : nullptr;
}

void SquareTab::paneChanged(const QString& pane) {
    flushSoon();
    const bool videos = pane == QLatin1String("videos");
    tint_->setVideos(videos);
    // A hidden tab must not set the flag, because the shared pane can change while another screen
    // is showing.
    if (shown_) HomeServices::I().squareVideos.set(videos);
    restyle();
    placeParts();
    if (!panes_) return;
    // An unknown name gives -1 and falls back to page 0, friends.
    panes_->setCurrentIndex(std::max<qsizetype>(0, paneNames().indexOf(pane)));
    if (tracker_) {
        if (pane == QLatin1String("discover") && shown_) {
            tracker_->resume();
            tracker_->check();
        } else {
            tracker_->pause();
        }
    }
}

void SquareTab::flushSoon() {
    // The flush waits for the next pass of the event loop, so it runs after the caller has
    // finished pausing or resuming the tracker. It is dropped if the tab is destroyed first.
    QTimer::singleShot(0, this, [] { fenk::detach(fenk::feed::FeedEvents::I().flush(), "feed events flush"); });
}

void SquareTab::restyle() {
    const QString pane = squarePane().get();
    // Everything below derives from this one number, where 0 is the plain theme and 1 the full
    // video look. The tint calls back here as it changes.
    const double t = std::clamp(tint_->blend(), 0.0, 1.0);
    const Tg& tg = TgX::tg(this);
    QPalette pal = palette();
    // The page turns toward the video ground as the videos pane comes in.
    pal.setColor(QPalette::Window, mixColor(tg.bg, kSquareVideoGround, t));
    setPalette(pal);
    QPalette barPal = bar_->palette();
    QColor barBg = tg.bg;
    // The bar fades out as the videos come in: a blend of 0.25 leaves it at 0.75 opacity.
    barBg.setAlphaF(1.0 - t);
    barPal.setColor(QPalette::Window, barBg);
    bar_->setPalette(barPal);
    auto* shade = static_cast<SquareTopShade*>(shade_);
    shade->strength = t;
    shade->setVisible(t > 0 && enabled_ != std::optional<bool>(false));
    shade->update();
    QColor mutedWhite(255, 255, 255);
    mutedWhite.setAlphaF(0.7);
    // Stored for resizeEvent() to compare against, and computed before the loop because the titles
    // use it.
    titleSize_ = currentTitleSize();
    for (int i = 0; i < titles_.size(); ++i) {
        const bool current = paneNames()[i] == pane;
        QFont f = titles_[i]->font();
        f.setPixelSize(current ? titleSize_ : 17);
        f.setWeight(current ? QFont::Bold : QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, current ? -0.4 : 0);
        titles_[i]->setFont(f);
        const QColor colour = current ? mixColor(tg.textMain, Qt::white, t) : mixColor(tg.textMuted, mutedWhite, t);
        // Size and weight in the sheet too: the app's sheet sets every button's font.
        titles_[i]->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0 6px; "
                                                 "color: %1; font-size: %2px; font-weight: %3; }")
                                      .arg(colour.name(QColor::HexArgb))
                                      .arg(current ? titleSize_ : 17)
                                      .arg(current ? 700 : 600));
        // Read after the new font and sheet are in place, so the layout cannot squeeze the title
        // below the width it now needs.
        titles_[i]->setMinimumWidth(titles_[i]->sizeHint().width());
    }
    const QColor icons = mixColor(tg.textMain, Qt::white, t);
    for (auto* b : bar_->findChildren<QPushButton*>())
        if (!titles_.contains(b))
            b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0 6px; "
                                            "color: %1; font-size: 20px; }")
                                 .arg(icons.name(QColor::HexArgb)));
}

void openPublish(QWidget* context) {
    QMenu sheet(context);
    QAction* note = sheet.addAction(i18n::t(QStringLiteral("feed.publish.note")));
    note->setObjectName(QStringLiteral("publish-note"));
    QAction* story = sheet.addAction(i18n::t(QStringLiteral("feed.publish.story")));
    story->setObjectName(QStringLiteral("publish-story"));
    // Blocks until the menu closes and returns null when it is dismissed without a choice.
    QAction* chosen = sheet.exec(QCursor::pos());
    if (!chosen || !context) return;
    if (chosen == note) {
        auto* page = new ui::moments::ComposePage(ui::moments::ComposeStart::text);
        page->setNoteMode(true);
        page->setVisibility({QStringLiteral("square"), {}, {}});
        // The page has no parent yet, so without a navigator to push it to it must be deleted
        // here.
        if (auto* nav = Navigator::rootOf(context)) nav->push(page);
        else delete page;
    } else if (chosen == story) {
        fenk::detach(ui::stories::startNewStory(context), "new story");
    }
}

}  // namespace fenk::ui::square

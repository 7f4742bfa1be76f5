/*
 * Builds the timeline tab and decides when its posts are fetched again and marked seen. The post
 * list fetches the feed, the timeline view shows it, and a shared host links the view to the
 * comment bar. A change of the tab's open state or of the signed-in user leads to opened(), which
 * either keeps the current list or starts a refresh. Scrolling, resizing and the narrow property
 * reposition and recolour a bar that floats over the list.
 */
#include "ui/moments/moments_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "api/biz_api.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/moments/comment_bar.h"
#include "ui/moments/moments_host.h"
#include "ui/moments/moments_pages.h"
#include "ui/moments/post_list.h"
#include "ui/moments/timeline_view.h"
#include "ui/theme/theme_controller.h"

#include <QEvent>

namespace fenk::ui::moments {

using fenk::moments::Moments;

MomentsTab::MomentsTab(bool showTopBar, QWidget* parent) : QWidget(parent) {
    setObjectName("momentsTab");
    host_ = new MomentsHost(this);
    list_ = new PostList(
        [](std::optional<QString> cursor) -> QCoro::Task<PostPage> {
            auto job = chats::im().biz().momentsFeed(cursor);
            const Json reply = co_await job;
            co_return readPostPage(reply);
        },
        // The user's own new post shows at once; friends' wait for a refresh.
        [](const MomentPost& post) { return post.author == chats::im().userID.get().value_or(QString()); }, this);
    // The callbacks hold a plain this, which works because the view that keeps them is a child of
    // the tab. Changing the cover waits for the user, so it gets a QPointer instead.
    TimelineActions actions;
    actions.onCover = [this] { changeCover(QPointer<QWidget>(this)); };
    actions.onAvatar = [this] { openAlbum(this, chats::im().userID.get().value_or(QString())); };
    actions.onInbox = [this] { openInbox(this); };
    actions.openProfile = [this](const QString& id) { openProfile(this, id); };
    actions.openMedia = [this](const MomentPost& post, int index) { openMedia(this, post.media, index); };
    view_ = new TimelineView(*list_, *host_, std::move(actions), true, this);
    // The hook is read once, here: set later, it adds no row to a tab that already exists.
    if (momentsHooks().storiesRow) view_->setLead(momentsHooks().storiesRow(view_));
    bar_ = new CommentBar(*host_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(bar_);
    // Its own bar over the list where the home window shows none on this tab:
    // always when asked, else while the home window is narrow.
    alwaysTopBar_ = showTopBar;
    {
        // Built even when it starts hidden, because event() and placeTopBar() use it without a
        // test.
        topBar_ = new QWidget(this);
        topBar_->setObjectName("momentsTopBar");
        topBar_->setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(topBar_);
        row->setContentsMargins(56, 0, 8, 0);
        auto* title = new QLabel(i18n::t("moments.title"), topBar_);
        title->setObjectName("momentsTopBarTitle");
        title->setAlignment(Qt::AlignCenter);
        row->addWidget(title, 1);
        row->addWidget(makeMenuButton(topBar_, true));
        row->addWidget(makeComposeButton(topBar_, true));
        connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeTopBar(); });
        topBar_->setVisible(showTopBar);
        placeTopBar();
    }
    Moments::I().tabOpen.watch(this, [this](bool) { opened(); });
    chats::im().userID.watch(this, [this](const std::optional<QString>&) { opened(); });
    // Covers a tab built while it is already open.
    opened();
}

MomentsTab::~MomentsTab() = default;

bool MomentsTab::event(QEvent* event) {
    // Qt sends this event when setProperty() changes "narrow" on this widget, so the bar follows
    // without a separate setter.
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "narrow") {
        topBar_->setVisible(alwaysTopBar_ || property("narrow").toBool());
        placeTopBar();
    }
    return QWidget::event(event);
}

void MomentsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTopBar();
}

void MomentsTab::placeTopBar() {
    // Clear over the cover; opaque over the last 40 pixels before it scrolls under.
    const int offset = view_->verticalScrollBar()->value();
    const double cover = std::min(0.8 * width(), 340.0);
    // For a width of 400 the cover counts as 320 high: the bar is clear up to offset 224, half
    // opaque at 244 and solid from 264, where 56 pixels of cover, the bar's own height, are left.
    // From a width of 425 the cover stays at 340.
    const double a = std::clamp((offset - (cover - 56 - 40)) / 40.0, 0.0, 1.0);
    // The bar is not in the layout, so its place is set by hand on each resize.
    topBar_->setGeometry(0, 0, width(), 56);
    QColor bg = TgX::tg(this).bg, fg = TgX::tg(this).textMain;
    bg.setAlphaF(a);
    fg.setAlphaF(a);
    topBar_->setStyleSheet(QStringLiteral("#momentsTopBar{background:%1;} #momentsTopBarTitle{color:%2;font-size:19px;font-weight:600;}")
                               .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb)));
    topBar_->raise();
}

// Closing the tab only shuts an open like/comment popup. A change of user while closed is not
// lost: userID_ still holds the former one, so the next opening sees the difference and refreshes.
void MomentsTab::opened() {
    auto& store = Moments::I();
    if (!store.tabOpen.get()) {
        host_->menuFor.set(std::nullopt);
        return;
    }
    const auto user = chats::im().userID.get();
    // The list is kept only for the same user, with no dot set and with posts loaded or on their
    // way; then the first post's time is marked seen without a fetch.
    if (everOpened_ && user == userID_ && !store.dot.get() && (list_->loaded() || list_->loading())) {
        const auto& posts = list_->posts();
        store.markSeen(posts.isEmpty() ? std::nullopt : std::optional<QDateTime>(posts.first().createdAt));
        return;
    }
    everOpened_ = true;
    userID_ = user;
    refresh();
}

void MomentsTab::refresh() {
    // The coroutine runs at once up to its first wait, so self needs no test before that.
    [](QPointer<MomentsTab> self) -> QCoro::Task<> {
        Moments::I().refreshBadge();
        auto loading = self->list_->refresh();
        co_await std::move(loading);
        // The user may have left the tab during the load; posts that arrive then must not count as
        // seen.
        if (!self || !Moments::I().tabOpen.get()) co_return;
        const auto& posts = self->list_->posts();
        Moments::I().markSeen(posts.isEmpty() ? std::nullopt : std::optional<QDateTime>(posts.first().createdAt));
    }(this);
}

}  // namespace fenk::ui::moments

#include "moc_moments_tab.cpp"

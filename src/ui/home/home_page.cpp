/*
 * Assembles the home window and keeps its two layouts, wide with sidebar and chat pane or narrow
 * with top bar and bottom tabs, in step with one shared state. Both layouts use the same stack of
 * tab bodies, which arrange() moves between them, so a tab keeps its state when the width changes.
 * Tab changes go through setTab(), and changes of preferences, badges and services end in
 * refreshBars(), which refills both tab strips and both headers. layoutFor() follows the width and
 * carries an open chat between the pane and the navigator.
 */
#include "ui/home/home_page.h"

#include <QApplication>

#include <algorithm>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "desktop/desktop_keys.h"
#include "engine/app_lifecycle.h"
#include "im/session/im.h"
#include "services/tab_prefs.h"
#include "ui/home/home_header.h"
#include "ui/home/home_services.h"
#include "ui/home/home_tabs.h"
#include "ui/home/tab_bodies.h"
#include "ui/home/tab_strip.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/nav/chat_of_page.h"
#include "ui/nav/pane_host.h"
#include "ui/nav/split.h"
#include "ui/theme/video_tint.h"
#include "ui/widgets/common.h"
#include "services/i18n.h"

namespace fenk::ui {
namespace {

// The newest page, or null once it is destroyed; the next page reads the tab in use from it, and
// the desktop keys use it as their context.
QPointer<HomePage>& liveHome() {
    static QPointer<HomePage> home;
    return home;
}

QFrame* homeDivider(QWidget* parent, bool vertical) {
    auto* f = new QFrame(parent);
    f->setProperty("role", "divider");
    if (vertical) {
        f->setFixedWidth(1);
        // The style sheet states the height limits on the widget itself, which leaves the line
        // free to stretch to any height.
        f->setStyleSheet("min-height: 0; max-height: 16777215;");
    } else {
        f->setFixedHeight(1);
    }
    return f;
}

// The Us tab's badge rule: nothing in hidden mode or below 1, a dot while locked.
void usBadgeInto(TabStrip::Item& item, qint64 count) {
    HomeServices& s = HomeServices::I();
    if (s.usHiddenMode() || count < 1) return;
    if (s.usLocked()) {
        item.dot = true;
        return;
    }
    item.badge = home_page::badgeText(count, 99);
}

}  // namespace

HomePage::HomePage(Im& im, QWidget* parent) : QWidget(parent), im_(im) {
    setObjectName("homePage");
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", "bg");
    setFocusPolicy(Qt::StrongFocus);
    userID_ = im.userID().value_or(QString());
    // Rebuilt for the same user (a language switch): stay on the tab in use.
    std::optional<int> carriedTab;
    // Has to be read before liveHome() is pointed at this page. Another user's page, or one no
    // longer open, passes nothing on.
    if (HomePage* before = liveHome(); before && before->userID_ == userID_ && isOpen(before))
        carriedTab = before->current_;
    liveHome() = this;
    // Another user gets fresh state: nothing of the last one's pane.
    split::pane().set(std::nullopt);

    bodies_ = new QStackedWidget(this);
    bodies_->setObjectName("homeBodies");
    // An empty stand-in per tab until its body is built; the chats tab, where
    // nearly every start lands, is built before the services start, as ever.
    for (int tab = 0; tab < home_page::kTabCount; ++tab) bodies_->addWidget(new QWidget(bodies_));
    builtBody(0);

    sidebar_ = new QWidget(this);
    sidebar_->setObjectName("sidebar");
    sidebar_->setFixedWidth(split::kSidebarWidth);
    sidebarLayout_ = new QVBoxLayout(sidebar_);
    sidebarLayout_->setContentsMargins(0, 0, 0, 0);
    sidebarLayout_->setSpacing(0);
    deskHeader_ = new HomeHeader(im, HomeHeader::Mode::Sidebar, sidebar_);
    deskTabs_ = new TabStrip(TabStrip::Style::Desk, sidebar_);
    sidebarLayout_->addWidget(deskHeader_);
    // The two dividers stand next to each other only for now: arrange() puts the bodies between
    // them at index 2.
    sidebarLayout_->addWidget(homeDivider(sidebar_, false));
    sidebarLayout_->addWidget(homeDivider(sidebar_, false));
    sidebarLayout_->addWidget(deskTabs_);
    divider_ = homeDivider(this, true);
    pane_ = new PaneHost(this);

    phone_ = new QWidget(this);
    phone_->setObjectName("phone");
    phoneLayout_ = new QVBoxLayout(phone_);
    phoneLayout_->setContentsMargins(0, 0, 0, 0);
    phoneLayout_->setSpacing(0);
    topBar_ = new HomeHeader(im, HomeHeader::Mode::TopBar, phone_);
    bottomTabs_ = new TabStrip(TabStrip::Style::Bottom, phone_);
    phoneLayout_->addWidget(topBar_);
    phoneLayout_->addWidget(bottomTabs_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar_);
    row->addWidget(divider_);
    row->addWidget(pane_, 1);
    row->addWidget(phone_, 1);

    for (auto* strip : {deskTabs_, bottomTabs_})
        connect(strip, &TabStrip::picked, this, [this](int tab) { setTab(tab); });
    // Starts narrow so that the bodies have a place in a layout; the first real width corrects it
    // through layoutFor().
    arrange(false);

    // Start-up of the window, in the order the features expect.
    HomeServices& s = HomeServices::I();
    s.start();
    TabPrefs::load();
    if (carriedTab)
        setTab(*carriedTab);
    else
        openStart();
    builtBody(current_);
    TabPrefs::layout().watch(this, [this](const TabLayout&) { onTabs(); });
    s.changed.watch(this, [this](const int&) { onTabs(); });
    s.usOpenRequests.watch(this, [this](const int&) { setTab(5); });
    // The narrow tab bar blends with the square's videos pane, on the same timing.
    auto* tabTint = new VideoTint(bottomTabs_, [strip = bottomTabs_](double t) { strip->setVideoBlend(t); });
    s.squareVideos.bind(this, [tabTint](const bool& videos) { tabTint->setVideos(videos); });
    home_page::followBadges(im_);
    for (auto* badge : {&home_page::chatsBadge(), &home_page::usBadge()})
        badge->watch(this, [this](const qint64&) { refreshBars(); });
    im_.friendRequests.watch(this, [this](const int&) { refreshBars(); });
    im_.groupInvites.watch(this, [this](const int&) { refreshBars(); });
    syncAccount();
    im_.userID.watch(this, [this](const std::optional<QString>&) { syncAccount(); });
    // The lambda holds this page, so the destructor has to remove the observer by the stored
    // handle.
    lifecycleObserver_ = AppLifecycle::I().addObserver([this](AppLifecycleState state) {
        HomeServices& hs = HomeServices::I();
        if (state == AppLifecycleState::Resumed) {
            hs.loadCircle();
            // The save action outlives this page (it stays registered): it holds the service.
            if (im_.signedIn()) {
                Im& im = im_;
                im_async::spawn(TabPrefs::sync(im.userID.get().value_or(QString()),
                                               [&im] { return im.biz().tabPrefs(); },
                                               [&im](Json body) { return im.biz().saveTabPrefs(std::move(body)); }));
            }
        } else if (state == AppLifecycleState::Hidden || state == AppLifecycleState::Paused) {
            hs.usBackground();
        }
    });
    // The context is looked up when asked for, so it follows the newest page and is null when
    // there is none; without a widget no toast is shown.
    im_async::spawn(DesktopKeys::start(
        {[]() -> QObject* { return liveHome().data(); },
         [](QObject* context, const QString& key) {
             if (auto* w = qobject_cast<QWidget*>(context)) common::toast(w, i18n::t(key));
         }}));
    qApp->installEventFilter(this);
    refreshBars();
}

// Undoes what the constructor registered outside the page, first the two registrations that would
// call back into it, then the services.
HomePage::~HomePage() {
    qApp->removeEventFilter(this);
    AppLifecycle::I().removeObserver(lifecycleObserver_);
    HomeServices::I().momentsTabOpen(false);
    HomeServices::I().stop();
}

QWidget* HomePage::body(int tab) const { return bodies_->widget(tab); }

QWidget* HomePage::builtBody(int tab) {
    if (built_[size_t(tab)]) return body(tab);
    built_[size_t(tab)] = true;
    QWidget* made = nullptr;
    switch (tab) {
        case 0: made = createChatsTab(bodies_); break;
        case 1: made = createContactsTab(bodies_); break;
        case 2: made = createMeTab(bodies_); break;
        case 3: made = createMomentsTab(bodies_, false); break;
        case 4: made = createSquareTab(bodies_, false); break;
        default: made = createUsTab(bodies_); break;
    }
    if (arranged_ && (tab == 3 || tab == 4)) made->setProperty("narrow", !arrangedWide_);
    QWidget* standIn = bodies_->widget(tab);
    const bool shown = bodies_->currentWidget() == standIn;
    bodies_->insertWidget(tab, made);
    bodies_->removeWidget(standIn);
    delete standIn;
    if (shown) bodies_->setCurrentWidget(made);
    return made;
}

std::vector<int> HomePage::visibleTabs() const {
    HomeServices& s = HomeServices::I();
    std::vector<int> out;
    for (int tab : TabPrefs::layout().get().visible()) {
        // Only a definite no removes the tab; an empty optional, with no answer yet, leaves it in.
        if (tab == 4 && s.squareEnabled() == std::optional<bool>(false)) continue;
        if (tab == 5 && s.usHiddenMode()) continue;
        out.push_back(tab);
    }
    return out;
}

void HomePage::setTab(int tab, bool picked) {
    if (tab < 0 || tab >= home_page::kTabCount) return;
    if (picked) picked_ = true;
    HomeServices& s = HomeServices::I();
    // Both checks compare with the old tab, so they must come before current_ is overwritten.
    // Choosing tab 5 while already on it reports neither leaving nor entering.
    if (current_ == 5 && tab != 5) s.usLeft();
    if (tab == 5 && current_ != 5) s.usEntered();
    current_ = tab;
    builtBody(tab);
    bodies_->setCurrentIndex(tab);
    refreshBars();
    s.momentsTabOpen(tab == 3);
    squareVisible_.set(tab == 4);
    if (tab == 5) {
        s.loadCircle();
        // In hidden mode the tab is not remembered as the last one used, so nothing stored points
        // to it.
        if (s.usHiddenMode()) return;
    }
    TabPrefs::rememberLast(tab);
}

// Runs at construction and again after each account sync, when the layout may have changed. Once a
// tab was picked it no longer moves the user, and its own switch passes false so as not to count
// as a pick.
void HomePage::openStart() {
    int tab = tab_prefs::startTab(TabPrefs::layout().get(), TabPrefs::lastTab());
    if (tab == 5 && HomeServices::I().usHiddenMode()) tab = 0;
    if (!picked_ && tab != current_) setTab(tab, false);
}

void HomePage::onTabs() {
    HomeServices& s = HomeServices::I();
    const TabLayout& layout = TabPrefs::layout().get();
    bool leave = false;
    if (current_ != 5 && layout.isHidden(current_)) leave = true;
    if (current_ == 5) {
        // In hidden mode tab 5 stays open while unlocked, even though visibleTabs() leaves it out,
        // and locking it leads back to the chats. Outside that mode the layout alone decides.
        if (s.usHiddenMode() ? s.usLocked() : layout.isHidden(5)) leave = true;
    }
    if (current_ == 4 && s.squareEnabled() == std::optional<bool>(false)) leave = true;
    if (leave)
        setTab(0);
    else
        refreshBars();
}

// Loads the tab preferences of the current account and then opens its start tab. The page is
// passed as a parameter because a coroutine does not keep a lambda's captures alive.
void HomePage::syncAccount() {
    launch(this, [](HomePage* self) -> QCoro::Task<> {
        Im& im = self->im_;
        // Changes made before the sync below belong to this account.
        TabPrefs::setAccount(im.userID.get().value_or(QString()));
        QCoro::Task<> ready = im.untilReady();
        QCoro::Task<> readyGuarded = guard(self, std::move(ready));
        co_await std::move(readyGuarded);
        QCoro::Task<> synced =
            TabPrefs::sync(im.userID.get().value_or(QString()), [&im] { return im.biz().tabPrefs(); },
                           [&im](Json body) { return im.biz().saveTabPrefs(std::move(body)); });
        QCoro::Task<> syncGuarded = guard(self, std::move(synced));
        co_await std::move(syncGuarded);
        self->openStart();
        HomeServices::I().loadCircle();
    }(this));
}

void HomePage::refreshBars() {
    const std::vector<int> tabs = visibleTabs();
    const bool contactsHidden = TabPrefs::layout().get().isHidden(1);
    QVector<TabStrip::Item> desk, bottom;
    for (int tab : tabs) {
        TabStrip::Item d{tab, i18n::t(home_page::tabInfo(tab).labelKey), {}, false};
        // Each strip gets its own copy, as the badge texts are made with different limits for the
        // sidebar and the bottom bar.
        TabStrip::Item b = d;
        switch (tab) {
            case 0:
                d.badge = b.badge = home_page::badgeText(home_page::chatsBadge().get(), 99);
                break;
            case 1:
                d.badge = home_page::badgeText(im_.friendRequests.get(), 99);
                b.badge = home_page::badgeText(im_.friendRequests.get(), 0);
                break;
            case 2:
                d.badge = home_page::badgeText(im_.groupInvites.get(), 99);
                b.badge = home_page::badgeText(im_.groupInvites.get(), 0);
                break;
            case 5:
                usBadgeInto(d, home_page::usBadge().get());
                usBadgeInto(b, home_page::usBadge().get());
                break;
            default: break;
        }
        desk.append(d);
        bottom.append(b);
    }
    const bool shown = std::find(tabs.begin(), tabs.end(), current_) != tabs.end();
    deskTabs_->setItems(desk, current_);
    // The bottom strip is given a tab it contains: if the current one is left out, such as tab 5
    // in hidden mode, the first visible tab is marked. With no tabs at all it keeps the current
    // number.
    bottomTabs_->setItems(bottom, shown || tabs.empty() ? current_ : tabs.front());
    deskHeader_->showTab(current_, contactsHidden);
    topBar_->showTab(current_, contactsHidden);
    deskHeader_->setVisible(current_ != 4);
    topBar_->setVisible(current_ != 3 && current_ != 4);
}

void HomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFor(width());
}

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutFor(width());
    // Shortcuts are taken only from key events to this page or a widget inside it, so something
    // here needs the focus.
    if (!focusWidget()) setFocus();
}

// Reached from the navigator's resize as well as from the page's own resize and show events, so
// repeated calls with the same width must change nothing. The old mode is read before the new one
// is set, because only a change between them moves a chat. The move waits until after the frame,
// and both carry functions check the mode again, as the width may have changed back by then.
void HomePage::layoutFor(double width) {
    const bool wide = split::isWide(width);
    const bool was = split::wide().get();
    split::wide().set(wide);
    if (was && !wide && split::pane().get()) afterFrame(this, [this] { carryPaneOver(); });
    if (!was && wide) afterFrame(this, [this] { carryChatBack(); });
    if (!arranged_ || wide != arrangedWide_) arrange(wide);
}

void HomePage::arrange(bool wide) {
    arranged_ = true;
    arrangedWide_ = wide;
    // Inserting the stack into the other layout takes it out of the first and gives it a new
    // parent. Index 2 lies between the sidebar's dividers, index 1 between the top bar and the
    // bottom tabs.
    if (wide)
        sidebarLayout_->insertWidget(2, bodies_, 1);
    else
        phoneLayout_->insertWidget(1, bodies_, 1);
    sidebar_->setVisible(wide);
    divider_->setVisible(wide);
    pane_->setVisible(wide);
    phone_->setVisible(!wide);
    for (int tab : {3, 4})
        if (auto* b = body(tab)) b->setProperty("narrow", !wide);
}

// Widening with a chat pushed over the home window (opened while narrow, or
// carried over from the pane) shows it in the pane again, beside the list.
void HomePage::carryChatBack() {
    Navigator* root = Navigator::of(this);
    // Exactly one page may lie over the home window. With more on top, the chat is not carried
    // back and the stack stays as it is.
    if (!split::wide().get() || !root || root->depth() != 2 || root->pageAt(0) != this) return;
    const std::optional<imsdk::ImConversation> chat = nav::chatOfPage(root->top());
    if (!chat) return;
    if (auto* overlay = root->overlay(); overlay && overlay->hasModal()) return;
    // The pushed page goes first, so the chat is not open in the navigator and in the pane at
    // once.
    root->pop();
    split::showChat(root, *chat);
}

void HomePage::carryPaneOver() {
    // Taken as a copy, so that build() can still be called after the pane has been emptied.
    const auto shown = split::pane().get();
    if (!shown || split::wide().get()) return;
    QWidget* content = shown->page.data();
    // Out of the pane's navigator first: emptying the pane deletes it.
    if (content) content->setParent(nullptr);
    split::pane().set(std::nullopt);
    // The page may be gone already; then the chat is built anew.
    if (!content) content = shown->build();
    Navigator* root = Navigator::of(this);
    if (!content) return;
    if (!root) {
        // The page was detached from its parent above, so with no navigator to take it nothing
        // else would delete it.
        content->deleteLater();
        return;
    }
    root->push(content);
}

}  // namespace fenk::ui

#include "moc_home_page.cpp"

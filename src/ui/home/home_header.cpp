/*
 * Draws the title row in its two modes, and keeps its text, font and action buttons in step with
 * the app's state. Data comes in by two ways: showTab() is told which tab is open and rebuilds the
 * buttons in the left and right slots when something they depend on changed, while the connection
 * watcher calls showTitle(). Both ways end in showTitle(), which picks text and font, and then
 * applyTitle(), which places the label. In sidebar mode the label lies outside the row's layout,
 * so a resize or a layout change in a slot must run applyTitle() again.
 */
#include "ui/home/home_header.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "api/app_config.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/home/home_icons.h"
#include "ui/home/home_services.h"
#include "ui/home/home_tabs.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {

// A round 36 px button with a 22 px icon inset by 7 on each side (7 + 22 + 7 = 36). The hover disc
// is read from underMouse() while painting, so entering and leaving only have to ask for a
// repaint.
class HeaderButton : public QAbstractButton {
public:
    HeaderButton(home_icons::Icon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(tg.fill);
            p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        }
        home_icons::paint(p, QRectF(7, 7, 22, 22), icon_, tg.textMain);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    home_icons::Icon icon_;
};

// A small turning arc shown beside the title while not connected.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(14, 14);
        timer_.setInterval(60);
        // 30 degrees every 60 ms makes twelve steps, a full turn in about 720 ms; the modulo keeps
        // the angle within 0 to 330.
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the arc is visible, so a connected window is not woken for an
    // animation nobody sees.
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(TgX::tg(this).accent, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree and counter-clockwise, hence the factor
        // 16, and the minus sign for a clockwise turn.
        p.drawArc(QRectF(1.5, 1.5, 11, 11), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

// The width a slot's buttons take once shown: buttons just added are shown by
// their layout a moment later, so only those hidden on purpose are left out.
int contentWidth(QHBoxLayout* layout) {
    int width = 0, shown = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        // Stretch items have no widget and take no part in the width.
        if (!w || (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))) continue;
        // The hint is bounded by the widget's own limits, so a button of fixed size counts with
        // that size whatever it hints.
        width += w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()).width();
        ++shown;
    }
    // One gap fewer than there are widgets: two 36 px buttons with spacing 2 give 74. An empty
    // slot gives 0, and a negative spacing counts as none.
    return width + std::max(0, shown - 1) * std::max(0, layout->spacing());
}

// Empties a slot for a rebuild. The widgets are hidden at once but deleted later, because a
// rebuild may run inside the click handler of one of these very buttons. takeAt() hands over the
// layout item, which has to be deleted separately from its widget.
void clearLayout(QHBoxLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace

HomeHeader::HomeHeader(Im& im, Mode mode, QWidget* parent)
    : QWidget(parent), im_(im), mode_(mode) {
    setObjectName(mode == Mode::Sidebar ? "sidebarHeader" : "topBar");
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", "bg");
    setFixedHeight(mode == Mode::Sidebar ? 52 : 60);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(mode == Mode::Sidebar ? 8 : 20, 0, 8, 0);
    row->setSpacing(0);
    leftBox_ = new QWidget(this);
    left_ = new QHBoxLayout(leftBox_);
    left_->setContentsMargins(0, 0, 0, 0);
    rightBox_ = new QWidget(this);
    right_ = new QHBoxLayout(rightBox_);
    right_->setContentsMargins(0, 0, 0, 0);
    right_->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName("homeTitle");
    spinner_ = new Spinner(this);
    // Only the top bar shows the spinner again; in the sidebar it stays hidden and is in no
    // layout.
    spinner_->hide();
    if (mode == Mode::Sidebar) {
        // The title is placed over the row's middle by applyTitle(): it may use
        // the side slots' room that their buttons leave free.
        leftBox_->installEventFilter(this);
        rightBox_->installEventFilter(this);
        title_->setAlignment(Qt::AlignCenter);
        title_->setFont(uiFont(17, 600));
        row->addWidget(leftBox_);
        row->addStretch(1);
        row->addWidget(rightBox_);
    } else {
        title_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        row->addWidget(title_);
        row->addSpacing(10);
        row->addWidget(spinner_);
        row->addStretch(1);
        row->addWidget(leftBox_);
        row->addWidget(rightBox_);
    }
    // The callback uses the label and the spinner, so it is registered after both exist.
    im_.conn.watch(this, [this](const ConnState&) { showTitle(); });
}

QString HomeHeader::title() const { return title_->text(); }

// Chooses the title from the connection first: the tab's own name appears only while connected,
// and otherwise a status line in a smaller font takes its place. Offline and connecting share one
// text.
void HomeHeader::showTitle() {
    const ConnState state = im_.conn.get();
    QString text;
    switch (state) {
        case ConnState::offline:
        case ConnState::connecting: text = i18n::t("conversations.connecting"); break;
        case ConnState::syncing: text = i18n::t("app.homePage.syncing"); break;
        case ConnState::failed: text = i18n::t("app.homePage.waitingNetwork"); break;
        case ConnState::connected:
            text = i18n::t(home_page::tabInfo(tab_).titleKey);
            break;
    }
    const bool connected = state == ConnState::connected;
    if (mode_ == Mode::TopBar) {
        title_->setFont(connected ? uiFont(28, 700) : uiFont(17, 600));
        spinner_->setVisible(!connected);
    } else {
        title_->setFont(connected ? uiFont(17, 600) : uiFont(15, 600));
    }
    // The whole text is kept apart from the label's, which applyTitle() may shorten; a later,
    // wider layout starts from the full title again.
    fullTitle_ = text;
    title_->setToolTip(text);
    applyTitle();
}

void HomeHeader::applyTitle() {
    if (mode_ == Mode::TopBar) {
        title_->setText(fullTitle_);
        return;
    }
    // Centred in the width the slots' buttons leave (their contents, not the
    // slots' fixed widths): never over a button, shortened only when that
    // whole width is too small.
    constexpr int kGap = 4;
    const QMargins m = layout()->contentsMargins();
    // An example for a 320 px row with one 36 px button on the left and none on the right: from =
    // 8 + 36 + 4 = 48, to = 320 - 8 - 0 - 4 = 308, room = 260. A title that wants 100 px then
    // starts at 48 + 80 = 128.
    const int from = m.left() + contentWidth(left_) + kGap;
    const int to = width() - m.right() - contentWidth(right_) - kGap;
    const int room = std::max(0, to - from);
    // A status line ("Connecting…") that does not fit gets a smaller font
    // before it is cut: a cut one reads "Conn…".
    if (im_.conn.get() != ConnState::connected) {
        QFont f = title_->font();
        // Tries 15, 14, 13 and 12 px and keeps 12 if none fits. It starts at 15 on each call, not
        // at the current size, so the text grows back when the row widens.
        for (int px = 15; px > 11; --px) {
            f.setPixelSize(px);
            if (QFontMetrics(f).horizontalAdvance(fullTitle_) + 2 <= room) break;
        }
        title_->setFont(f);
    }
    const QFontMetrics metrics(title_->font());
    const int wanted = metrics.horizontalAdvance(fullTitle_) + 2;
    if (wanted <= room) {
        title_->setGeometry(from + (room - wanted) / 2, 0, wanted, height());
        title_->setText(fullTitle_);
    } else {
        // With little or no room the label still gets 40 px, and the text is shortened to that
        // same width.
        title_->setGeometry(from, 0, std::max(room, 40), height());
        title_->setText(metrics.elidedText(fullTitle_, Qt::ElideRight, std::max(room, 40)));
    }
    // The slots' boxes are siblings of the label and may be wider than their buttons, so the label
    // has to lie above them.
    title_->raise();
}

void HomeHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyTitle();
}

bool HomeHeader::eventFilter(QObject* watched, QEvent* event) {
    // A slot's buttons shown, hidden or resized: the title's room changed.
    if ((watched == leftBox_ || watched == rightBox_) && event->type() == QEvent::LayoutRequest)
        applyTitle();
    // The event is passed on, as the slot's own layout still has to handle it.
    return QWidget::eventFilter(watched, event);
}

// Makes one action button and hands it to its own action on a click, so that a menu or a page can
// be anchored to it. It starts as a child of the header; adding it to a slot's layout moves it to
// that slot's box.
QWidget* HomeHeader::button(int icon, const QString& tipKey, const QString& name,
                            std::function<void(QWidget*)> action) {
    auto* b = new HeaderButton(home_icons::Icon(icon), this);
    b->setObjectName(name);
    b->setToolTip(i18n::t(tipKey));
    connect(b, &QAbstractButton::clicked, this, [b, action] {
        if (action) action(b);
    });
    return b;
}

QWidget* HomeHeader::newGroupControl() {
    HomeServices& s = HomeServices::I();
    auto* b = button(int(home_icons::Icon::NewGroup), "conversations.newGroup", "newGroup",
                     [&s](QWidget* from) {
                         // Read at the click: the configuration may arrive after the header was built.
                         if (!api::AppConfig::I().c().channels) {
                             s.openNewGroup(from);
                             return;
                         }
                         // The coroutine lambda captures nothing and takes the button as a
                         // parameter: parameters are copied into the coroutine's frame, while
                         // captures would be gone with the temporary lambda after the first
                         // suspension.
                         launch(from, [](QWidget* at) -> QCoro::Task<> {
                             HomeServices& hs = HomeServices::I();
                             QCoro::Task<std::optional<QString>> menu = showMenu(
                                 at, QPoint(0, at->height()),
                                 {{"group", i18n::t("app.newChat.createGroup"), {}},
                                  {"channel", i18n::t("channels.new"), {}}});
                             QCoro::Task<std::optional<QString>> guarded = guard(at, std::move(menu));
                             std::optional<QString> chosen = co_await std::move(guarded);
                             // A menu closed without a choice gives an empty optional, which
                             // equals neither key, so nothing opens.
                             if (chosen == "group") hs.openNewGroup(at);
                             if (chosen == "channel") hs.openNewChannel(at);
                         }(from));
                     });
    return b;
}

void HomeHeader::showTab(int tab, bool contactsHidden) {
    HomeServices& hs = HomeServices::I();
    // The key holds the state that decides which buttons exist, for example 5/0/0/1 for tab 5,
    // contacts shown, unlocked and lock on. A new condition on the buttons below has to join it,
    // or they go stale. With an unchanged key the buttons stay as they are, which matters because
    // the page calls this on each badge change too.
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(tab)
                            .arg(contactsHidden)
                            .arg(hs.usLocked())
                            .arg(hs.usLockOn());
    tab_ = tab;
    if (key == shownFor_) {
        showTitle();
        return;
    }
    shownFor_ = key;
    clearLayout(left_);
    clearLayout(right_);
    HomeServices& s = HomeServices::I();
    using home_icons::Icon;
    auto add = [](QHBoxLayout* to, QWidget* w) {
        if (w) to->addWidget(w);
    };
    if (mode_ == Mode::Sidebar) {
        // The side slots keep the title centred on the row.
        int leftWidth = 52, rightWidth = 52;
        if (tab == 0) {
            add(left_, s.storiesHeader(leftBox_));
            if (contactsHidden) add(right_, s.contactsButton(rightBox_));
            add(right_, newGroupControl());
            // The same ways in as the narrow layout's menu: friends, groups, channels, the directory.
            add(right_, button(int(Icon::NewChat), "conversations.startChat", "startChat",
                               [&s](QWidget* from) { s.showNewChatMenu(from); }));
            // The two buttons made here take 74 px with their gap and fit into 96; the contacts
            // button gets 44 px more.
            rightWidth = contactsHidden ? 140 : 96;
            leftWidth = rightWidth;
        } else if (tab == 1) {
            add(left_, button(int(Icon::AddFriend), "contacts.addFriend", "addFriend",
                              [&s](QWidget* from) { s.openAddFriend(from); }));
        } else if (tab == 3) {
            add(left_, s.momentsMenuButton(leftBox_));
            add(right_, s.momentsComposeButton(rightBox_));
        } else if (tab == 5) {
            // While locked neither action is offered, and the lock button also needs the lock to
            // be switched on.
            if (!s.usLocked()) {
                if (s.usLockOn())
                    add(right_, button(int(Icon::Lock), "us.lock.lockNow", "us-lock-now",
                                       [&s](QWidget*) { s.usLockNow(); }));
                add(right_, s.usAddButton(rightBox_));
            }
            rightWidth = leftWidth = 96;
        }
        // The leading stretch pushes the buttons to the right edge. clearLayout() removes it as
        // well, so each rebuild puts it back.
        right_->insertStretch(0, 1);
        // A fixed width sets both minimum and maximum; for the chats tab the maximum is lifted
        // again below, which leaves this value as the minimum.
        leftBox_->setFixedWidth(leftWidth);
        // The stories header is wider than the chats' right slot ("2 stories"
        // was cut to "2 storie"): that slot grows with it, the title keeps to the room left.
        if (tab == 0) leftBox_->setMaximumWidth(QWIDGETSIZE_MAX);
        rightBox_->setFixedWidth(rightWidth);
    } else {
        if (tab == 0) {
            add(left_, s.storiesHeader(leftBox_));
            if (contactsHidden) add(left_, s.contactsButton(leftBox_));
        }
        if (tab == 5 && !s.usLocked()) {
            add(right_, s.usAddButton(rightBox_));
            if (s.usLockOn())
                add(right_, button(int(Icon::Lock), "us.lock.lockNow", "us-lock-now",
                                   [&s](QWidget*) { s.usLockNow(); }));
        }
        if (tab == 0)
            add(right_, button(int(Icon::NewChat), "app.homePage.newChatTip", "newChat",
                               [&s](QWidget* from) { s.showNewChatMenu(from); }));
        if (tab == 1)
            add(right_, button(int(Icon::AddFriend), "contacts.addFriend", "addFriend",
                               [&s](QWidget* from) { s.openAddFriend(from); }));
    }
    // Comes last because the title's room is measured from the buttons just added.
    showTitle();
}

}  // namespace fenk::ui

#include "moc_home_header.cpp"

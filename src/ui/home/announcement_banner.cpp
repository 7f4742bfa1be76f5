/*
 * Shows the current announcement as a painted strip with a close button, and its full text in a
 * dialog. The constructor leaves the widget hidden and starts loadInto(), which asks the loader
 * and passes the answer to present() unless there is none or its id is the one closed last.
 * present() sets shown_ and the visibility together; painting and openFull() read shown_.
 * closeBanner() stores the id in the preferences, which is what a later load compares against.
 */
#include "ui/home/announcement_banner.h"
#include "util/detach.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/home/home_icons.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {

constexpr int kBannerHeight = 64;
constexpr int kBannerMargin = 10;

// The loader used when the constructor is given none. With nobody signed in it answers nothing
// without sending a request, and the banner stays hidden.
QCoro::Task<std::optional<api::Announcement>> askSignedInAccount() {
    Im& im = Im::I();
    if (!im.signedIn()) co_return std::nullopt;
    QCoro::Task<std::optional<api::Announcement>> asked = im.biz().currentAnnouncement();
    std::optional<api::Announcement> a = co_await std::move(asked);
    co_return a;
}

// The loader is taken by value so that it lives in the coroutine's frame for the whole wait. show
// captures the banner, so it may be called only after the alive check.
QCoro::Task<> loadInto(AnnouncementBanner* banner, AnnouncementBanner::Loader loader,
                       std::function<void(std::optional<api::Announcement>)> show) {
    Alive alive(banner);
    // The task runs detached with nobody awaiting it, so exceptions have to end here.
    try {
        QCoro::Task<std::optional<api::Announcement>> asked = loader();
        std::optional<api::Announcement> a = co_await std::move(asked);
        if (!alive || !a) co_return;
        // One id is remembered at a time: after closing 7 and then 8, announcement 7 would show
        // again if it were offered.
        if (a->id == Preferences::I().getString(AnnouncementBanner::kClosedKey)) co_return;
        show(std::move(a));
    } catch (...) {
        // Failures leave the banner hidden.
    }
}

// The labels take their own copies of the text, so the open dialog does not depend on shown_ and
// survives the banner being closed.
QWidget* fullText(const api::Announcement& a) {
    auto* box = new QWidget;
    box->setObjectName("announcementDialog");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(a.title);
    title->setProperty("role", "title");
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* body = new QLabel(a.body);
    body->setObjectName("announcementBody");
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    scroll->setMaximumHeight(360);
    // A body 100 pixels high gives a minimum of 108; one of 500 gives 360, equal to the maximum,
    // and the rest scrolls.
    scroll->setMinimumHeight(std::min(360, body->sizeHint().height() + 8));
    layout->addWidget(scroll);
    auto* ok = new QPushButton(i18n::t("components.announcementBanner.ok"));
    ok->setObjectName("announcementOk");
    ok->setProperty("variant", "text");
    QObject::connect(ok, &QPushButton::clicked, box, [box] { closeModal(box, std::any{}); });
    layout->addWidget(ok, 0, Qt::AlignRight);
    return box;
}

}  // namespace

AnnouncementBanner::AnnouncementBanner(QWidget* parent, Loader loader) : QWidget(parent) {
    setObjectName("announcementBanner");
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kBannerHeight);
    auto* close = new IconButton(IconButton::Glyph::Close, this);
    close->setObjectName("announcementClose");
    close->setToolTip(i18n::t("components.announcementBanner.close"));
    connect(close, &QAbstractButton::clicked, this, [this] { closeBanner(); });
    close_ = close;
    // An explicit hide keeps the banner hidden when its parent is shown while the load is still
    // pending.
    setVisible(false);
    // Colours are read in paintEvent(), so a repaint is enough to follow a theme change.
    themes().changed.watch(this, [this](const quint64&) { update(); });
    // Comes last because a loader that finishes without suspending can reach present() before the
    // constructor returns.
    fenk::detach(loadInto(this, loader ? std::move(loader) : Loader(askSignedInAccount),
                    [this](std::optional<api::Announcement> a) { present(std::move(a)); }));
}

void AnnouncementBanner::present(std::optional<api::Announcement> announcement) {
    shown_ = std::move(announcement);
    setVisible(shown_.has_value());
    // Needed when one announcement replaces another: the banner is already visible then, and
    // setVisible() alone would not repaint it.
    update();
}

void AnnouncementBanner::openFull() {
    if (!shown_) return;
    showDialog<bool>(this, fullText(*shown_), {.dismissible = true, .maxWidth = 440});
}

void AnnouncementBanner::closeBanner() {
    // The id has to be saved before present() clears shown_.
    Preferences::I().setString(kClosedKey, shown_ ? shown_->id : QString());
    present(std::nullopt);
}

void AnnouncementBanner::resizeEvent(QResizeEvent*) {
    close_->setFixedSize(32, 32);
    // At width 400 the button starts at 350 and ends at 382, 8 pixels inside the painted box,
    // whose right edge is at 390.
    close_->move(width() - kBannerMargin - 8 - 32, (height() - 32) / 2);
}

void AnnouncementBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) openFull();
}

void AnnouncementBanner::paintEvent(QPaintEvent*) {
    if (!shown_) return;
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kBannerMargin, 6, -kBannerMargin, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(mixColor(tg.bg, tg.accent, 0.12));
    p.drawRoundedRect(box, 12, 12);
    home_icons::paint(p, QRectF(box.left() + 12, box.center().y() - 11, 22, 22),
                      home_icons::Icon::Announce, tg.accent, true);
    // At width 400 the box spans 10 to 390. Text starts at 56, 12 pixels after the icon, and ends
    // at 342, 8 pixels before the close button, which leaves w at 286.
    const int textLeft = int(box.left()) + 46;
    const int textRight = int(box.right()) - 48;
    // Below a width of 114 the difference turns negative, so it is held at zero.
    const int w = std::max(0, textRight - textLeft);
    QFont titleFont = uiFont(14, 600);
    p.setFont(titleFont);
    p.setPen(tg.textMain);
    p.drawText(QRect(textLeft, int(box.top()) + 8, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(shown_->title, Qt::ElideRight, w));
    QFont bodyFont = uiFont(13);
    p.setFont(bodyFont);
    p.setPen(tg.textSoft);
    // Works on a copy with line breaks turned into spaces, since the strip has one line for the
    // body; the dialog still gets the original breaks.
    const QString oneLine = QString(shown_->body).replace('\n', ' ');
    p.drawText(QRect(textLeft, int(box.top()) + 28, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(bodyFont).elidedText(oneLine, Qt::ElideRight, w));
}

}  // namespace fenk::ui

#include "moc_announcement_banner.cpp"

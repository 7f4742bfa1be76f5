/*
 * Holds the ways from one moments screen to another, the two header buttons and the flow that
 * changes the cover. Most openers build a page and hand it to the navigator found from the context
 * widget, while media goes to the viewers. The flows that wait for the user are coroutines: they
 * hold the context in a QPointer and test it after a wait before they use it again, since the
 * screen may have closed meanwhile. The buttons start these flows and keep only their own press
 * and paint state.
 */
#include "ui/moments/moments_pages.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "im/session/im_async.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/chats/chats_env.h"
#include "ui/home/home_tabs.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/kit/navigator.h"
#include "ui/media/media_gallery.h"
#include "ui/media/media_viewers.h"
#include "ui/moments/detail_page.h"
#include "ui/moments/inbox_page.h"
#include "ui/moments/moment_upload.h"
#include "ui/profile/user_profile_page.h"
#include "ui/settings/settings_sheet.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;

// One shared instance, made on first use and returned by reference, so what one caller sets the
// others see.
MomentsHooks& momentsHooks() {
    static MomentsHooks hooks;
    return hooks;
}

namespace {
// Takes over the page: the navigator receives it, or it is deleted when the context has no
// navigator, so callers must not touch it afterwards.
void push(QWidget* context, QWidget* page) {
    if (auto* nav = Navigator::of(context)) {
        nav->push(page);
    } else {
        delete page;
    }
}

// A tool button drawn over the cover gets a shadow to stay readable.
void shadowOver(QWidget* button, bool overCover) {
    if (!overCover) return;
    auto* shadow = new QGraphicsDropShadowEffect(button);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::black);
    button->setGraphicsEffect(shadow);
}

// The three-dots button with the unread count on it.
class MenuButton : public QToolButton {
public:
    MenuButton(QWidget* parent, bool overCover) : QToolButton(parent), overCover_(overCover) {
        setObjectName("momentsMenuButton");
        setToolTip(i18n::t("common.more"));
        setAutoRaise(true);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        // A repaint is enough, because paintEvent reads the unread count afresh.
        Moments::I().unread.watch(this, [this](qint64) { update(); });
        connect(this, &QToolButton::clicked, this, [this] { im_async::spawn(openMenu()); });
        shadowOver(this, overCover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = overCover_ ? QColor(Qt::white) : TgX::tg(this).textMain;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // On the 40 pixel button the dots are centred at x 14, 20 and 26.
        for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(width() / 2.0 + i * 6, height() / 2.0), 2, 2);
        const qint64 unread = Moments::I().unread.get();
        if (unread > 0) {
            const QString text = home_page::badgeText(unread, 99);
            QFont f = font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            // At least as wide as the badge is high, so a short text sits in a circle. Text 14
            // pixels wide gives a badge of 22, which starts at x 17 and ends one pixel before the
            // right edge.
            const int w = std::max(16, QFontMetrics(f).horizontalAdvance(text) + 8);
            const QRectF badge(width() - w - 1, 2, w, 16);
            p.setBrush(TgX::tg(this).danger);
            p.drawRoundedRect(badge, 8, 8);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, text);
        }
    }

private:
    // Shows the menu below the button and opens the screen picked. The ids "0" to "3" tie the
    // entries to the tests at the end, so the two must change together.
    QCoro::Task<> openMenu() {
        QPointer<QWidget> self(this);
        const qint64 unread = Moments::I().unread.get();
        std::vector<MenuItem> items = {
            {"0", unread == 0 ? i18n::t("moments.messages")
                              : i18n::t("app.moments.feedPage.messagesCount", {{"n", unread}})},
            {"1", i18n::t("app.moments.feedPage.myAlbum")},
            {"2", i18n::t("moments.settings")},
            {"3", i18n::t("moments.tags")},
        };
        auto asking = ui::showMenu(this, QPoint(0, height()), std::move(items));
        const auto chosen = co_await asking;
        // The button can be destroyed while the menu is open, and self is the context for each
        // screen below; without a choice nothing opens.
        if (!self || !chosen) co_return;
        if (*chosen == "0") openInbox(self);
        if (*chosen == "1") openAlbum(self, chats::im().userID.get().value_or(QString()));
        if (*chosen == "2") openSettings(self);
        if (*chosen == "3") openTags(self);
    }
    bool overCover_;
};

class ComposeButton : public QToolButton {
public:
    ComposeButton(QWidget* parent, bool overCover) : QToolButton(parent), overCover_(overCover) {
        setObjectName("momentsComposeButton");
        setToolTip(i18n::t("app.moments.feedPage.postTooltip"));
        setAutoRaise(true);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        shadowOver(this, overCover);
        // A long press skips the choice and starts a text post.
        hold_.setSingleShot(true);
        hold_.setInterval(500);
        connect(&hold_, &QTimer::timeout, this, [this] {
            // Set before the composer opens, so that the release ending this press does not also
            // bring up the choice.
            held_ = true;
            openComposer(QPointer<QWidget>(this), ComposeStart::text);
        });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Each press starts afresh; a flag left from an earlier long press would swallow this
        // click.
        held_ = false;
        hold_.start();
        QToolButton::mousePressEvent(e);
    }
    // A release after 300 ms stops the timer and offers the choice. After 700 ms the text composer
    // was already opened at 500 ms, so nothing more happens. Letting go outside the button cancels
    // a short press.
    void mouseReleaseEvent(QMouseEvent* e) override {
        hold_.stop();
        QToolButton::mouseReleaseEvent(e);
        if (!held_ && rect().contains(e->position().toPoint())) startCompose(QPointer<QWidget>(this));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = overCover_ ? QColor(Qt::white) : TgX::tg(this).textMain;
        p.setPen(QPen(color, 1.6));
        p.setBrush(Qt::NoBrush);
        // A camera outline: on the 40 pixel button the body spans x 10 to 30 and y 14 to 28, with
        // the lens in it and a three-line hump on top.
        const QRectF body(width() / 2.0 - 10, height() / 2.0 - 6, 20, 14);
        p.drawRoundedRect(body, 3, 3);
        p.drawEllipse(body.center() + QPointF(0, 1), 4, 4);
        p.drawLine(QPointF(body.left() + 6, body.top()), QPointF(body.left() + 8, body.top() - 3));
        p.drawLine(QPointF(body.left() + 8, body.top() - 3), QPointF(body.right() - 8, body.top() - 3));
        p.drawLine(QPointF(body.right() - 8, body.top() - 3), QPointF(body.right() - 6, body.top()));
    }

private:
    bool overCover_, held_ = false;
    QTimer hold_;
};
}  // namespace

QWidget* makeComposeButton(QWidget* parent, bool overCover) {
    return new ComposeButton(parent, overCover);
}

QWidget* makeMenuButton(QWidget* parent, bool overCover) {
    return new MenuButton(parent, overCover);
}

// Finishes only after the composer has closed, or at once if nothing was chosen or the context is
// gone.
QCoro::Task<> startCompose(QPointer<QWidget> context) {
    auto asking = settings::pickFromSheet(
        context, {},
        {{"gallery", settings::SettingsIcon::picture, i18n::t("app.moments.feedPage.gallery")},
         {"text", settings::SettingsIcon::textLines, i18n::t("app.moments.feedPage.textOnly")}});
    const auto chosen = co_await asking;
    if (!chosen || !context) co_return;
    auto composing = openComposer(context, *chosen == "gallery" ? ComposeStart::gallery : ComposeStart::text);
    co_await std::move(composing);
}

// Runs in order: confirm on a sheet, pick a picture, scale it, check its size, upload it and save
// the link in the settings. Giving up at the sheet or the picker ends it quietly; errors from the
// upload or the save are shown as a toast.
QCoro::Task<> changeCover(QPointer<QWidget> context) {
    auto asking = settings::pickFromSheet(
        context, {}, {{"cover", settings::SettingsIcon::picture, i18n::t("moments.changeCover")}});
    const auto chosen = co_await asking;
    if (!chosen || !context || !auth::hooks().pickPicture) co_return;
    auto picking = auth::hooks().pickPicture(context);
    const QString picked = co_await std::move(picking);
    if (picked.isEmpty() || !context) co_return;
    // Scaling a large photo takes a while: a worker does it, under the toast.
    common::toast(context, i18n::t("app.moments.feedPage.uploadingCover"));
    // The path is captured by value because the worker runs on another thread, and the work there
    // touches no widget.
    QFuture<QString> scaling = QtConcurrent::run([picked] { return boundedJpegCopy(picked, 2048, 85); });
    const QString copy = co_await scaling;
    if (copy.isEmpty()) co_return;
    // Removes the scaled copy on each exit from here on. It stands after the test for an empty
    // path and before the context test, so a closed screen leaves no file behind.
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeCopy{copy};
    if (!context) co_return;
    if (const auto refused = media::checkSize("image", QFileInfo(copy).size())) {
        common::toast(context, *refused);
        co_return;
    }
    try {
        auto uploading = uploadMomentFile(chats::im(), copy);
        const QString url = co_await std::move(uploading);
        // Saving goes on even if the screen closed during the upload; only the toasts need the
        // context. The new settings are built from the ones passed in, naming just the cover.
        auto saving = Moments::I().updateSettings(
            [url](const fenk::moments::MomentSettings& now) { return now.copyWith({.cover = url}); });
        co_await std::move(saving);
        if (context) common::toast(context, i18n::t("moments.coverChanged"));
    } catch (...) {
        if (context)
            common::toast(context, i18n::t("moments.changeFailed", {{"err", common::errText(std::current_exception())}}));
    }
}

void openInbox(QWidget* context) {
    // The page starts its first load in its constructor, before it is pushed. If it is deleted for
    // want of a navigator, that load sees this after its wait and stops.
    push(context, new InboxPage());
}

void openPost(QWidget* context, const QString& postID) {
    push(context, new MomentDetailPage(postID, std::nullopt));
}

void openProfile(QWidget* context, const QString& userID) {
    // Tested before the page is built, so an empty id opens nothing.
    if (userID.isEmpty()) return;
    push(context, new profile::UserProfilePage(userID));
}

// The index counts all the media of the post, videos included; one out of range is ignored, and a
// video whose link is refused does not open.
void openMedia(QWidget* context, const QList<fenk::moments::MomentMedia>& media, int index) {
    if (index < 0 || index >= media.size()) return;
    const auto& m = media[index];
    if (m.isVideo()) {
        if (const auto safe = media::safeMediaUrl(m.url)) media_pages::openVideo(context, *safe);
        return;
    }
    // The post's pictures in the gallery: swipe, position, previous and next,
    // and the Left and Right keys; a lone picture in the plain viewer.
    QList<media_pages::MediaItem> pictures;
    QString start;
    for (int i = 0; i < media.size(); ++i) {
        const auto& p = media[i];
        if (p.isVideo()) continue;
        const auto safe = media::safeMediaUrl(p.url);
        if (!safe) continue;
        // The id is the position in the post, not in the gallery, since skipped entries shift the
        // latter. For picture, video, picture and index 2 the items are "0" and "2", and the
        // gallery starts at "2".
        media_pages::MediaItem item{QString::number(i), *safe};
        if (p.w > 0 && p.h > 0) item.size = QSize(int(p.w), int(p.h));
        if (i == index) start = item.id;
        pictures << item;
    }
    // Empty when the tapped picture's own link was refused; the others are then not shown in its
    // place.
    if (start.isEmpty()) return;
    if (pictures.size() == 1) return media_pages::openImage(context, std::nullopt, pictures.first().url);
    // All the pictures are handed over at once, so the loader has none to add and returns an empty
    // list.
    media_pages::openMediaGallery(
        context, true, pictures,
        []() -> QCoro::Task<std::pair<QList<media_pages::MediaItem>, bool>> { co_return std::pair{QList<media_pages::MediaItem>{}, true}; },
        start);
}

}  // namespace fenk::ui::moments

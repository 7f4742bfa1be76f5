/*
 * Shows one picture that arrives after the widget exists. The constructor starts the load, whose
 * callback stores the image or the failure and asks for a new layout and repaint. Until then
 * heightForWidth and paintEvent work from a null image and give a placeholder; afterwards both use
 * the same fitting rule, so the painted box matches the height given to the layout.
 */
#include "ui/article/article_picture.h"

#include "im/session/im_async.h"
#include "media/cached_image.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace fenk::ui::article {
namespace {

constexpr int kArticlePictureDecodeWidth = 1080;

QCoro::Task<> loadArticlePicture(QPointer<ArticlePicture> view, QString url,
                                 std::function<void(QImage, bool)> done) {
    QImage image;
    bool failed = false;
    try {
        auto loading = media::cachedUrlImageAt(url, kArticlePictureDecodeWidth);
        image = co_await std::move(loading);
        failed = image.isNull();
    } catch (...) {
        failed = true;
    }
    // The widget may be destroyed during the wait, and done holds a bare this, so it runs only
    // while the guarded pointer is still set.
    if (view) done(std::move(image), failed);
}

}  // namespace

ArticlePicture::ArticlePicture(QString url, std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), onOpen_(std::move(onOpen)) {
    setObjectName("articlePicture");
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    im_async::spawn(loadArticlePicture(this, url_, [this](QImage image, bool failed) {
        image_ = std::move(image);
        failed_ = failed;
        // The height changes from the placeholder's to the picture's own, so the layout must ask
        // again.
        updateGeometry();
        update();
    }));
}

int ArticlePicture::heightForWidth(int width) const {
    // A 16:9 placeholder: width 320 gives 180.
    if (image_.isNull() || image_.width() <= 0) return width * 9 / 16;
    // Shrinks but never enlarges: at width 600, a 1080x540 image gives 300 high, and a 400x300 one
    // stays 300.
    return std::min(width, image_.width()) * image_.height() / image_.width();
}

void ArticlePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    QPainterPath clip;
    if (image_.isNull()) {
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(clip, tg.fill);
        if (failed_) {
            const QRectF icon(rect().center() - QPointF(20, 20), QSizeF(40, 40));
            chat::rows::paintIcon(p, chat::rows::Icon::brokenPicture, icon, tg.textMuted);
        }
        return;
    }
    const int w = std::min(width(), image_.width());
    const QRect box(0, 0, w, heightForWidth(width()));
    clip.addRoundedRect(QRectF(box), 10, 10);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(box), image_);
}

void ArticlePicture::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the picture before release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen_) onOpen_();
}

}  // namespace fenk::ui::article

#include "moc_article_picture.cpp"

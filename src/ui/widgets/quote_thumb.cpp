/*
 * Paints the small square picture of a quoted message. setThumb() picks the source, then decodes a
 * local file at once or starts a detached download that fills image_ later; until then
 * paintEvent() shows the plain fill.
 */
#include "ui/widgets/quote_thumb.h"
#include "util/detach.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "media/cached_image.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {

// Three times the default side of 36.
constexpr int kReplyThumbDecodeWidth = 108;

}  // namespace

ReplyThumb::ReplyThumb(QWidget* parent, int side, int playMark) : QWidget(parent), playMark_(playMark) {
    setObjectName("quote-thumb");
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void ReplyThumb::setThumb(const std::optional<chat::rows::QuoteThumb>& thumb) {
    const bool local = thumb && !thumb->localPath.isEmpty();
    // A local path wins over the address; with neither, the key is empty and the widget hides.
    const QString key = !thumb ? QString() : local ? thumb->localPath : thumb->url;
    setVisible(!key.isEmpty());
    if (key == key_) return;
    key_ = key;
    video_ = thumb && thumb->video;
    image_ = QImage();
    // Raised for local and empty choices too, so a pending download can't overwrite them.
    const quint64 generation = ++generation_;
    update();
    if (key.isEmpty()) return;
    if (local) {
        image_ = media::decodeFileAt(key, kReplyThumbDecodeWidth);
        return;
    }
    // The values are passed as parameters, not captured: parameters live in the coroutine's frame,
    // while captures would die with the temporary lambda at the first suspension.
    fenk::detach([](QPointer<ReplyThumb> self, QString url, quint64 generation) -> QCoro::Task<> {
        try {
            QCoro::Task<QImage> loading = media::cachedUrlImageAt(url, kReplyThumbDecodeWidth);
            const QImage image = co_await std::move(loading);
            if (!self || self->generation_ != generation) co_return;
            self->image_ = image;
            self->update();
        } catch (...) {
            // The square stays empty.
        }
    }(this, key, generation));
}

void ReplyThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    p.setClipPath(clip);
    p.fillRect(rect(), TgX::tg(this).fill);
    if (!image_.isNull()) {
        // A 108 x 54 image on a side of 36 becomes 72 x 36 and is drawn from x = -18, so 18 px
        // fall away on either side.
        const QSize cover = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRect(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover), image_);
    }
    if (video_) {
        // A white play mark in the middle (20 pixels on the reply bar).
        const qreal half = playMark_ / 2.0, k = playMark_ / 20.0;
        const QRectF mark(QPointF(width() / 2.0 - half, height() / 2.0 - half), QSizeF(playMark_, playMark_));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawEllipse(mark);
        QPainterPath play;
        // The triangle is laid out on a 20-unit grid, which k scales to the mark's size.
        play.moveTo(mark.left() + 7.5 * k, mark.top() + 5.5 * k);
        play.lineTo(mark.left() + 15 * k, mark.center().y());
        play.lineTo(mark.left() + 7.5 * k, mark.bottom() - 5.5 * k);
        play.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(play);
    }
}

}  // namespace fenk::ui

#include "moc_quote_thumb.cpp"

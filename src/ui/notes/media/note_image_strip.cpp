/*
 * Shows the upload queue as a row of painted tiles and turns clicks on them into retry or discard.
 * The queue is the only source of truth: painting, clicks and tooltips each read it afresh and
 * find a tile through the same index-based geometry, so what is drawn and what reacts stay
 * aligned. Only the thumbnails and the spinner angle are kept here. Thumbnails are decoded during
 * painting and dropped when the queue reports that their job is gone.
 */
#include "ui/notes/media/note_image_strip.h"
#include "ui/theme/theme_controller.h"

#include "notes/media/image_jobs.h"
#include "services/i18n.h"

#include <QPainterPath>
#include <QHelpEvent>
#include <QImageReader>
#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

namespace fenk::ui::notes {

namespace {
constexpr int kGap = 8, kPad = 8, kClose = 16;
}

// The queue is a bare pointer that is dereferenced here and at every paint, so it must not be null
// and must outlive the strip.
NoteImageStrip::NoteImageStrip(fenk::notes::media::NoteImageJobs* jobs, QWidget* parent)
    : QWidget(parent), jobs_(jobs) {
    setObjectName("note-image-strip");
    setMouseTracking(true);
    connect(jobs_, &fenk::notes::media::NoteImageJobs::changed, this, [this] {
        setVisible(jobs_->busy());
        QSet<int> live;
        for (const auto& j : jobs_->jobs()) live.insert(j.seq);
        // Thumbnails are keyed by seq, not position, so they stay with their job when an earlier
        // one leaves the queue.
        for (auto it = thumbs_.begin(); it != thumbs_.end();) it = live.contains(it.key()) ? std::next(it) : thumbs_.erase(it);
        updateGeometry();
        update();
    });
    auto* ticker = new QTimer(this);
    ticker->setInterval(80);
    connect(ticker, &QTimer::timeout, this, [this] {
        if (!isVisible()) return;
        // Twelve steps of 30 degrees at 80 ms make one turn in 960 ms.
        spin_ = (spin_ + 30) % 360;
        update();
    });
    ticker->start();
    setVisible(jobs_->busy());
}

// Decoded once per job, small, straight from the header's scale where the
// format allows: a tile never holds a full picture.
QImage NoteImageStrip::thumbOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // The size is checked before any pixels are decoded. The product is taken in 64 bits because
    // two int sides could overflow; 12000 x 10000 is exactly the limit and still passes.
    if (!full.isValid() || qint64(full.width()) * full.height() > 120'000'000) return {};
    // Covers a 112 px square: 4000 x 3000 is read as 149 x 112.
    reader.setScaledSize(full.scaled(kTile * 2, kTile * 2, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

QSize NoteImageStrip::sizeHint() const { return {labelWidth() + 200, kTile + 2 * kPad}; }

// Failures take precedence: with one failed job out of five the label reports 1 failed, not 5
// uploading.
QString NoteImageStrip::label() const {
    int failed = 0;
    for (const auto& j : jobs_->jobs()) failed += j.failed ? 1 : 0;
    if (failed > 0) return i18n::t("notes.imagesFailed", {{"n", failed}});
    return i18n::t("notes.imagesUploading", {{"n", int(jobs_->jobs().size())}});
}

int NoteImageStrip::labelWidth() const { return fontMetrics().horizontalAdvance(label()) + 2 * kPad; }

// Tiles start after the label, so they shift whenever its text changes width. With a 64 px step,
// index 2 begins 128 px after the label.
QRect NoteImageStrip::tileRect(int index) const {
    return {labelWidth() + index * (kTile + kGap), kPad, kTile, kTile};
}

// Sticks out of the tile's top right corner. QRect::right() is left + width - 1, so a tile at x
// 100 gives a button from 142 to 157, clear of the next tile at 164.
QRect NoteImageStrip::discardRect(int index) const {
    const QRect t = tileRect(index);
    return {t.right() - kClose + 3, t.top() - 3, kClose, kClose};
}

void NoteImageStrip::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& jobs = jobs_->jobs();
    bool anyFailed = false;
    for (const auto& j : jobs) anyFailed = anyFailed || j.failed;
    p.setPen(anyFailed ? QColor("#e5484d") : tg.textMain);
    p.drawText(QRect(kPad, 0, labelWidth() - kPad, height()), Qt::AlignLeft | Qt::AlignVCenter, label());
    for (int i = 0; i < int(jobs.size()); ++i) {
        const auto& job = jobs[size_t(i)];
        const QRect tile = tileRect(i);
        if (tile.left() > width()) break;
        QPainterPath clip;
        clip.addRoundedRect(tile, 6, 6);
        // The rounded clip must end before the close button is drawn, or its overhanging edge
        // would be cut off.
        p.save();
        p.setClipPath(clip);
        p.fillRect(tile, tg.fill);
        // A null result is stored too, so an unreadable picture is not decoded again at each
        // spinner tick.
        if (job.bytes && !thumbs_.contains(job.seq)) thumbs_.insert(job.seq, thumbOf(*job.bytes));
        const QImage thumb = thumbs_.value(job.seq);
        if (!thumb.isNull()) {
            const QSizeF fit = QSizeF(thumb.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(tile.center().x() - fit.width() / 2, tile.center().y() - fit.height() / 2, fit.width(),
                               fit.height()),
                        thumb);
        } else if (!job.failed) {
            p.setPen(tg.textMuted);
            p.drawText(tile, Qt::AlignCenter, job.video ? QStringLiteral("🎬") : QStringLiteral("🖼"));
        }
        if (job.failed) {
            p.fillRect(tile, QColor(0, 0, 0, 150));
            p.setPen(Qt::white);
            p.drawText(tile, Qt::AlignCenter, QStringLiteral("⟳\n") + i18n::t("notes.imageRetry"));
        } else {
            p.fillRect(tile, QColor(0, 0, 0, 90));
            const QRectF ring = QRectF(tile).adjusted(16, 16, -16, -16);
            p.setPen(QPen(QColor(255, 255, 255, 90), 3));
            p.drawEllipse(ring);
            p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock.
            // Progress 0.25 thus draws -1440, a quarter clockwise from the top; at zero a quarter
            // arc circles instead.
            if (job.progress > 0) p.drawArc(ring, 90 * 16, -int(job.progress * 360 * 16));
            else p.drawArc(ring, -spin_ * 16, 90 * 16);
        }
        p.restore();
        const QRect close = discardRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 170));
        p.drawEllipse(close);
        p.setPen(QPen(Qt::white, 1.5));
        const QRect x = close.adjusted(5, 5, -5, -5);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    }
}

void NoteImageStrip::mouseReleaseEvent(QMouseEvent* event) {
    const auto& jobs = jobs_->jobs();
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < int(jobs.size()); ++i) {
        const int seq = jobs[size_t(i)].seq;
        // Tested before the tile because the two overlap. The loop ends after either call, so an
        // index is never used on a queue that the call changed.
        if (discardRect(i).contains(at)) {
            jobs_->discard(seq);
            return;
        }
        if (tileRect(i).contains(at) && jobs[size_t(i)].failed) {
            jobs_->retry(seq);
            return;
        }
    }
}

bool NoteImageStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto& jobs = jobs_->jobs();
        for (int i = 0; i < int(jobs.size()); ++i) {
            if (discardRect(i).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), i18n::t("notes.imageDiscard"), this);
                return true;
            }
            if (tileRect(i).contains(help->pos()) && jobs[size_t(i)].failed) {
                QToolTip::showText(help->globalPos(), jobs[size_t(i)].error, this);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace fenk::ui::notes

#include "moc_note_image_strip.cpp"

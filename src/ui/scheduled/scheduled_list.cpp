/*
 * Paints the scheduled messages as rows on one viewport and turns clicks and upward scrolling into
 * signals. The rows come from a list owned by the creator and held by reference, so the creator
 * must call reload() after changing it. rowHeight and paintRow use the same helpers for text, font
 * and line heights; a change to the layout in one has to be made in the other, or lines fall
 * outside their row. Thumbnails are fetched lazily: painting a row asks for its picture, a missing
 * one starts a download, and the end of that download repaints the viewport.
 */
#include "ui/scheduled/scheduled_list.h"

#include "im/pipeline/scheduled_drafts.h"
#include "media/download_cache.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/scheduled/schedule_time.h"
#include "ui/scheduled/scheduled_msgs_page.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

namespace fenk::ui::scheduled {

namespace {

// The decode width is three times the 44-pixel lead square, which leaves spare pixels for screens
// with a higher scale.
constexpr int kRowPad = 12, kTitlePx = 15, kSubPx = 13, kThumbDecodeWidth = 132;

QString scheduledAtLine(const ScheduledMsg& m) {
    return m.at ? i18n::t("chat.schedule.at", {{"time", scheduled_messages::scheduleWhenLabel(*m.at)}}) : QString();
}

// An empty result means there is no error line; rowHeight and paintRow both test for that, so they
// agree on the number of lines.
QString scheduledErrLine(const ScheduledMsg& m) {
    return m.status == QLatin1String("failed") ? i18n::t("channels.scheduleFailedItem", {{"err", m.err}}) : QString();
}

// Measures the wrapped title in a box eight lines high, then caps the result at two lines. With a
// line spacing of 18, a text that wraps to three lines measures about 54 and returns 36. The floor
// of 40 keeps the wrap width positive when the list is very narrow.
int scheduledTitleHeight(const QString& text, int width) {
    const QFontMetrics fm(uiFont(kTitlePx));
    const int two = 2 * fm.lineSpacing();
    return std::min(two, fm.boundingRect(QRect(0, 0, std::max(40, width), two * 4), Qt::TextWordWrap, text).height());
}

}  // namespace

ScheduledList::ScheduledList(const QList<ScheduledMsg>& items, QWidget* parent)
    : PaintedList(parent), items_(items) {
    setObjectName("scheduled-list");
    setFrameShape(QFrame::NoFrame);
    // Row actions open near the trailing mark: 150 pixels left of the row's right edge, at half
    // its height. rowRect is in viewport coordinates, while rowAction promises the list's own,
    // hence the mapping.
    connect(this, &PaintedList::activated, this, [this](int row) {
        const QRect r = rowRect(row);
        emit rowAction(row, viewport()->mapTo(this, QPoint(r.right() - 150, r.center().y())));
    });
    // Colours are looked up during painting, so a theme change needs a repaint but no new layout.
    themes().changed.watch(this, [this](const quint64&) { viewport()->update(); });
}

// Row heights depend on the items' texts, so the layout is redone before the repaint.
void ScheduledList::reload() {
    relayoutRows();
    viewport()->update();
}

// Adds up the lines paintRow will draw, each sub line with its 2-pixel gap, and never goes below
// the lead square. A title of 18 and a time line of 16 give 18 + 18 = 36, which is raised to 44,
// and the padding makes the row 68 high.
int ScheduledList::rowHeight(int row, int width) const {
    const ScheduledMsg& m = items_[row];
    int h = scheduledTitleHeight(ScheduledMsgsPage::_preview(m), textWidth(width));
    const int sub = QFontMetrics(uiFont(kSubPx)).lineSpacing();
    if (m.at) h += sub + 2;
    if (!scheduledErrLine(m).isEmpty()) h += sub + 2;
    return std::max(kLead, h) + 2 * kRowPad;
}

// Returns the cached picture, or null while it is still loading. The pointer leads into thumbs_,
// so it is for immediate use only: a later insert may move the entry. A refused link or a failed
// download is cached as a null image, so callers must check isNull() as well.
const QImage* ScheduledList::thumbOf(const QString& url) {
    auto it = thumbs_.constFind(url);
    if (it != thumbs_.constEnd()) return &*it;
    if (loading_.contains(url)) return nullptr;
    // Marked before the download starts, since each repaint in the meantime asks again. The mark
    // is never removed, so a URL is loaded once in the list's lifetime.
    loading_.insert(url);
    const auto safe = media::safeMediaUrl(url);
    // The list, key and link go in as parameters because a coroutine copies those into its own
    // frame; captures would die with this temporary lambda at the first suspension.
    launch(this, [](ScheduledList* self, QString key, std::optional<QString> link) -> QCoro::Task<> {
        Alive alive(self);
        QImage image;
        if (link) {
            try {
                auto fetching = media::cachedDownload(*link, QStringLiteral("scheduled-thumb"));
                const QString path = co_await std::move(fetching);
                QImageReader reader(path);
                const QSize size = reader.size();
                // Scales during decoding to save memory: 1320 x 880 is read as 132 x 88. A size
                // the reader cannot tell in advance is negative and skips the scaling.
                if (size.width() > kThumbDecodeWidth)
                    reader.setScaledSize(QSize(kThumbDecodeWidth, size.height() * kThumbDecodeWidth / size.width()));
                image = reader.read();
            } catch (...) {
                // Shown as the outlined picture icon.
            }
        }
        // The list may have been destroyed during the download, and all that follows touches it.
        if (!alive) co_return;
        self->thumbs_.insert(key, image);
        self->viewport()->update();
    }(this, url, safe));
    return nullptr;
}

// The lead square shows the first match of: failure mark, thumbnail, document outline for type
// 105, clock face. A failed message therefore shows its error even when it has a picture.
void ScheduledList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    const ScheduledMsg& m = items_[row];
    p.setRenderHint(QPainter::Antialiasing);
    if (state.hovered) p.fillRect(rect, mixColor(tg.bg, tg.textMain, 0.04));
    const QRect lead(rect.left() + 16, rect.top() + kRowPad, kLead, kLead);
    const QString thumb = scheduled_msgs::thumb(m);
    if (m.status == QLatin1String("failed")) {
        paintGlyph(p, Glyph::error, QRectF(lead).adjusted(8, 8, -8, -8), tg.danger);
    } else if (!thumb.isEmpty()) {
        const QImage* image = thumbOf(thumb);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(lead), 6, 6);
        if (image && !image->isNull()) {
            p.save();
            p.setClipPath(clip);
            // Scales the picture to cover the square and lets the clip cut the excess: 132 x 88
            // becomes 66 x 44, losing 11 pixels on each side.
            const QSize cover = image->size().scaled(lead.size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(lead.center() - QPoint(cover.width() / 2, cover.height() / 2), cover);
            p.drawImage(target, *image);
            p.restore();
        } else {
            p.setPen(QPen(tg.textMuted, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(clip);
            p.drawLine(lead.left() + 10, lead.bottom() - 12, lead.center().x(), lead.center().y());
            p.drawLine(lead.center().x(), lead.center().y(), lead.right() - 10, lead.bottom() - 12);
        }
    } else if (m.contentType == 105) {
        QRectF doc = QRectF(lead).adjusted(12, 8, -12, -8);
        p.setPen(QPen(tg.textSoft, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(doc, 3, 3);
        p.drawLine(doc.left() + 5, doc.top() + 10, doc.right() - 5, doc.top() + 10);
        p.drawLine(doc.left() + 5, doc.top() + 16, doc.right() - 5, doc.top() + 16);
    } else {
        const QRectF dial = QRectF(lead).adjusted(10, 10, -10, -10);
        p.setPen(QPen(tg.textSoft, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dial);
        p.drawLine(dial.center(), dial.center() - QPointF(0, 7));
        p.drawLine(dial.center(), dial.center() + QPointF(5, 3));
    }

    // QRect::right() is the last pixel inside the rectangle, so 1 is added before the 12-pixel
    // gap.
    const int x = lead.right() + 1 + 12;
    const int w = textWidth(rect.width());
    int y = rect.top() + kRowPad;
    const QString title = ScheduledMsgsPage::_preview(m);
    const int th = scheduledTitleHeight(title, w);
    p.setFont(uiFont(kTitlePx));
    p.setPen(tg.textMain);
    const QFontMetrics fm(p.font());
    // Two lines at most, the second cut with an ellipsis.
    QTextLayout lines2(title, p.font());
    lines2.beginLayout();
    int lines = 0;
    qreal ly = 0;
    while (lines < 2) {
        QTextLine line = lines2.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(w);
        line.setPosition(QPointF(0, ly));
        ly += fm.lineSpacing();
        ++lines;
    }
    lines2.endLayout();
    for (int i = 0; i < lines2.lineCount(); ++i) {
        const QTextLine line = lines2.lineAt(i);
        QString part = title.mid(line.textStart(), line.textLength());
        // The layout stops after two lines, so text left over shows up as a last line that ends
        // before the title does. The rest is appended to that line to make it too wide, which
        // makes elidedText cut it and add the ellipsis.
        const bool more = i == lines2.lineCount() - 1 && line.textStart() + line.textLength() < title.size();
        if (more) part = fm.elidedText(part + title.mid(line.textStart() + line.textLength()), Qt::ElideRight, w);
        p.drawText(QRect(x, y + int(line.y()), w, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   part.trimmed().replace('\n', ' '));
    }
    // Moves on by the height rowHeight reserved for the title, not by the lines drawn above.
    y += th + 2;
    p.setFont(uiFont(kSubPx));
    const int sub = QFontMetrics(p.font()).lineSpacing();
    if (const QString at = scheduledAtLine(m); !at.isEmpty()) {
        p.setPen(tg.textSoft);
        p.drawText(QRect(x, y, w, sub), Qt::AlignLeft | Qt::AlignVCenter, at);
        y += sub + 2;
    }
    if (const QString err = scheduledErrLine(m); !err.isEmpty()) {
        p.setPen(tg.danger);
        p.drawText(QRect(x, y, w, sub), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(err, Qt::ElideRight, w));
    }

    // Trailing: the sending state, the failed row's delete mark, or the actions mark.
    const QRect trail(rect.right() - 16 - 96, rect.top(), 96, rect.height());
    // A message being sent gets words instead of a mark, and the page opens no menu for it either.
    if (scheduled_msgs::sending(m)) {
        p.setPen(tg.textSoft);
        p.drawText(trail, Qt::AlignRight | Qt::AlignVCenter, i18n::t("channels.sending"));
    } else {
        const QRectF mark(trail.right() - 24, trail.center().y() - 12, 24, 24);
        if (m.status == QLatin1String("failed")) {
            paintGlyph(p, Glyph::trash, mark, tg.danger);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(tg.textSoft);
            for (int i = -1; i <= 1; ++i) p.drawEllipse(mark.center() + QPointF(i * 6, 0), 2, 2);
        }
    }
    p.setPen(QPen(tg.line, 0.5));
    p.drawLine(x, rect.bottom(), rect.right(), rect.bottom());
}

void ScheduledList::wheelEvent(QWheelEvent* e) {
    // Pulling down at the top reloads, as the pull gesture does on touch.
    if (verticalScrollBar()->value() == 0 && e->angleDelta().y() > 0) emit pulled();
    PaintedList::wheelEvent(e);
}

}  // namespace fenk::ui::scheduled

#include "moc_scheduled_list.cpp"

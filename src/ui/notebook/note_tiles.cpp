/*
 * Paints a list of notes as tiles with a title, time, preview, tags and thumbnail. setNotes()
 * replaces the data and asks for a new layout; rowHeight() then measures a row and paintRow()
 * draws it, and the two must add up the same lines and gaps or rows will overlap. Thumbnails are
 * fetched when a row is first painted, and thumbsLoading_, thumbs_ and thumbsFailed_ record how
 * far each URL has got, so repaints do not start the same fetch again.
 */
#include "ui/notebook/note_tiles.h"
#include "ui/theme/theme_controller.h"

#include "engine/clock.h"
#include "services/i18n.h"
#include "media/cached_image.h"
#include "media/media_rules.h"
#include "ui/notebook/notes_list_rules.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace fenk::ui::notebook {

using i18n::t;

namespace {
constexpr int kPad = 12, kLine = 20, kSide = 16, kTileThumb = 56, kTileThumbGap = 12;

// Sizes are in pixels because the lines they stand in have fixed pixel heights.
QFont tileFont(int px, bool bold = false) {
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}
}  // namespace

NoteTiles::NoteTiles(bool shared, QWidget* parent) : PaintedList(parent), shared_(shared) {
    setObjectName(shared ? QStringLiteral("notes-shared-list") : QStringLiteral("notes-list"));
    setFrameShape(QFrame::NoFrame);
}

// Gives 56 + 12 = 68 for a usable URL and 0 otherwise. It looks at the URL and not at the loaded
// picture, so a row keeps its height when the picture arrives or fails.
int NoteTiles::thumbRoom(const fenk::notes::NoteSummary& s) {
    return media::safeMediaUrl(s.thumb) ? kTileThumb + kTileThumbGap : 0;
}

void NoteTiles::loadThumb(const QString& safeUrl, int widthPx) {
    // Noted before the fetch begins, so a repaint in the meantime does not start another.
    thumbsLoading_.insert(safeUrl);
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine, while captures would vanish with the temporary lambda at the first
    // suspension. The QPointer turns null if the list is destroyed while waiting.
    [](QPointer<NoteTiles> self, QString url, int width) -> QCoro::Task<> {
        QImage image;
        try {
            auto job = media::cachedUrlImageAt(url, width);
            image = co_await job;
        } catch (...) {
        }
        if (!self) co_return;
        self->thumbsLoading_.remove(url);
        // Only what is shown is kept; a failed one leaves its room empty.
        if (image.isNull()) self->thumbsFailed_.insert(url);
        else self->thumbs_.insert(url, image);
        self->viewport()->update();
    }(this, safeUrl, widthPx);
}

void NoteTiles::paintThumb(QPainter& p, const fenk::notes::NoteSummary& s, const QRect& rect) {
    const auto safe = media::safeMediaUrl(s.thumb);
    // A URL that has failed is not fetched again on later repaints; the early return leaves its
    // room blank.
    if (!safe || thumbsFailed_.contains(*safe)) return;
    // right() is the last pixel inside the row. In a row 400 wide starting at 0 the box begins at
    // 399 - 16 - 56 = 327.
    const QRect box(rect.right() - kSide - kTileThumb, rect.top() + kPad, kTileThumb, kTileThumb);
    const auto found = thumbs_.constFind(*safe);
    if (found == thumbs_.constEnd()) {
        // Twice the box width in device pixels, so 168 at a ratio of 1.5. The surplus is for wide
        // pictures: one of 2:1 is drawn 112 wide to fill a height of 56.
        if (!thumbsLoading_.contains(*safe)) loadThumb(*safe, int(kTileThumb * 2 * p.device()->devicePixelRatioF()));
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), 6, 6);
    p.setClipPath(clip);
    // Scales to fill the box and lets the rest hang over. A picture of 200 by 100 becomes 112 by
    // 56, and the clip cuts 28 pixels from either side.
    const QSize cover = found->size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRect(box.center() - QPoint(cover.width() / 2, cover.height() / 2), cover), *found);
    p.restore();
}

void NoteTiles::setNotes(const QList<fenk::notes::NoteSummary>& notes, bool trash, QString emptyText, QString emptyHint) {
    notes_ = notes;
    trash_ = trash;
    emptyText_ = std::move(emptyText);
    emptyHint_ = std::move(emptyHint);
    // Must follow the assignments above, since rowHeight() reads notes_.
    relayoutRows();
    viewport()->update();
}

// Null for a row outside the list. The pointer goes into notes_, so it must not be kept past the
// next setNotes().
const fenk::notes::NoteSummary* NoteTiles::at(int row) const {
    return row >= 0 && row < notes_.size() ? &notes_[row] : nullptr;
}

// Joins the owner's name, the role and the last editor. The editor is left out if it is the owner
// or the user. Without nameOf the owner is dropped and the editor appears as the raw value.
QString NoteTiles::sharedLine(const fenk::notes::NoteSummary& s) const {
    QStringList parts;
    if (nameOf) parts << nameOf(s.owner);
    parts << t(s.role == QLatin1String("edit") ? "noteShare.roleEdit" : "noteShare.roleView");
    if (!s.editedBy.isEmpty() && s.editedBy != s.owner && s.editedBy != me)
        parts << t("noteShare.editedByShort", {{"name", nameOf ? nameOf(s.editedBy) : s.editedBy}});
    return parts.join(QStringLiteral(" · "));
}

// Adds up what paintRow() draws, so a change in one needs the same change in the other. A title
// alone takes 12 + 20 + 12 + 1 = 45 pixels.
int NoteTiles::rowHeight(int row, int width) const {
    const auto& s = notes_[row];
    const int textWidth = width - 2 * kSide - thumbRoom(s);
    int h = kPad + kLine;
    if (shared_) h += kLine - 2;
    const QString preview = notePreviewLine(s.preview);
    if (!preview.isEmpty()) {
        const QRect r = QFontMetrics(tileFont(14)).boundingRect(QRect(0, 0, std::max(40, textWidth), 1000),
                                                           Qt::TextWordWrap, preview);
        // Caps the preview at two lines and adds a gap of 2. With a line spacing of 17, three
        // lines measure 51 but count as 34 + 2.
        h += std::min(r.height(), 2 * QFontMetrics(tileFont(14)).lineSpacing()) + 2;
    }
    if (!s.tags.isEmpty()) h += kLine - 2;
    // A short text must not cut the thumbnail: a title alone gives 32, which is raised to 68, and
    // the row ends up 81 high.
    if (thumbRoom(s)) h = std::max(h, kPad + kTileThumb);
    // The extra pixel is for the dividing line at the bottom.
    return h + kPad + 1;
}

void NoteTiles::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const auto& s = notes_[row];
    const Tg& tg = TgX::tg(this);
    if (state.hovered || state.current) p.fillRect(rect, tg.fill);
    paintThumb(p, s, rect);
    // The right edge for the text, short of the thumbnail's room even while that is still blank.
    const int right = rect.right() - kSide - thumbRoom(s);
    int y = rect.top() + kPad;
    const QString time = noteTime(trash_ ? s.deletedAt : s.updatedAt, Clock::I().now());
    p.setFont(tileFont(12));
    // The time is measured first because the title gets only what it leaves over.
    const int timeW = QFontMetrics(tileFont(12)).horizontalAdvance(time);
    p.setPen(tg.textMuted);
    p.drawText(QRect(right - timeW, y, timeW, kLine), Qt::AlignRight | Qt::AlignVCenter, time);
    p.setFont(tileFont(16, true));
    const bool untitled = s.title.isEmpty();
    p.setPen(untitled ? tg.textMuted : tg.textMain);
    // With right at 383, a time 40 wide and a row starting at 0, the title gets 383 - 40 - 8 - 16
    // = 319, or 299 when the people mark needs its 20.
    const int titleW = right - timeW - 8 - rect.left() - kSide - (!shared_ && s.shared ? 20 : 0);
    const QString title = QFontMetrics(tileFont(16, true)).elidedText(untitled ? t("notes.untitled") : s.title,
                                                                  Qt::ElideRight, std::max(10, titleW));
    p.drawText(QRect(rect.left() + kSide, y, titleW, kLine), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!shared_ && s.shared) {
        // The people mark: two heads.
        const int x = rect.left() + kSide + QFontMetrics(tileFont(16, true)).horizontalAdvance(title) + 6;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tg.textMuted, 1.3));
        p.drawEllipse(QRectF(x + 2, y + 4, 5, 5));
        p.drawEllipse(QRectF(x + 8, y + 4, 5, 5));
        // Qt counts angles in sixteenths of a degree, so this is the upper half of an ellipse, the
        // shoulders under a head.
        p.drawArc(QRectF(x, y + 10, 9, 8), 0, 180 * 16);
        p.drawArc(QRectF(x + 6, y + 10, 9, 8), 0, 180 * 16);
        p.restore();
    }
    y += kLine;
    const int textW = right - rect.left() - kSide;
    if (shared_) {
        p.setFont(tileFont(12));
        p.setPen(tg.textMuted);
        p.drawText(QRect(rect.left() + kSide, y, textW, kLine - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(tileFont(12)).elidedText(sharedLine(s), Qt::ElideRight, textW));
        y += kLine - 2;
    }
    const QString preview = notePreviewLine(s.preview);
    if (!preview.isEmpty()) {
        const int lineH = QFontMetrics(tileFont(14)).lineSpacing();
        const QRect r = QFontMetrics(tileFont(14)).boundingRect(QRect(0, 0, std::max(40, textW), 1000), Qt::TextWordWrap, preview);
        const int h = std::min(r.height(), 2 * lineH);
        p.setFont(tileFont(14));
        p.setPen(tg.textMain.lighter(140));
        p.save();
        // Hides whatever wraps past the second line. The save and restore around it keep the clip
        // off the tags drawn next.
        p.setClipRect(QRect(rect.left() + kSide, y + 2, textW, h));
        p.drawText(QRect(rect.left() + kSide, y + 2, textW, 2 * lineH), Qt::TextWordWrap, preview);
        p.restore();
        y += h + 2;
    }
    if (!s.tags.isEmpty()) {
        QStringList tags;
        for (const QString& tag : s.tags) tags << QLatin1Char('#') + tag;
        p.setFont(tileFont(12));
        p.setPen(tg.accent);
        // The tags are shortened as one string, so a long list may end in the middle of a tag.
        p.drawText(QRect(rect.left() + kSide, y, textW, kLine - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(tileFont(12)).elidedText(tags.join(QStringLiteral("  ")), Qt::ElideRight, textW));
    }
    p.setPen(tg.line);
    // Drawn on the row's last pixel, the one rowHeight() adds; it starts at the text's margin and
    // runs to the right edge.
    p.drawLine(rect.left() + kSide, rect.bottom(), rect.right(), rect.bottom());
}

void NoteTiles::paintEmpty(QPainter& p, const QRect& rect) {
    const Tg& tg = TgX::tg(this);
    const QRect badge(rect.center().x() - 36, rect.top() + 80, 72, 72);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tg.fill);
    p.drawEllipse(badge);
    p.setPen(QPen(tg.textMuted, 2));
    p.setBrush(Qt::NoBrush);
    // Leaves a sheet of 24 by 32 pixels in the middle of the round badge of 72.
    p.drawRoundedRect(badge.adjusted(24, 20, -24, -20), 3, 3);
    p.restore();
    p.setFont(tileFont(15));
    p.setPen(tg.textMuted);
    p.drawText(QRect(rect.left(), badge.bottom() + 16, rect.width(), 24), Qt::AlignCenter, emptyText_);
    if (!emptyHint_.isEmpty()) {
        p.setFont(tileFont(13));
        // The text above it ends 40 pixels below the badge, so starting at 44 leaves a gap of 4.
        p.drawText(QRect(rect.left() + 24, badge.bottom() + 44, rect.width() - 48, 40), Qt::AlignHCenter | Qt::TextWordWrap,
                   emptyHint_);
    }
}

}  // namespace fenk::ui::notebook

#include "moc_note_tiles.cpp"

/*
 * Turns the state of a CollectionPage into rows and sends clicks back to it; the view keeps no
 * copy of the notes. kindAt defines the row order, and heights, painting, tool buttons and clicks
 * all go through it. A click on a tool button calls the page's move or remove, while a click
 * elsewhere on a row arrives in act through the activated signal. After the page's data changes,
 * changed has to run so that the layout matches it again.
 */
#include "ui/feed/collection_view.h"

#include "im/moments/moments_store.h"
#include "services/i18n.h"
#include "ui/feed/collection_page.h"
#include "ui/feed/note_open.h"
#include "ui/moments/moment_images.h"
#include "ui/moments/moments_pages.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "util/detach.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::feed {

using fenk::moments::Moments;

namespace {
constexpr int kCollOwnerRow = 64, kCollNoteRow = 76, kCollToolRow = 48, kCollEmptyRow = 120;
constexpr int kCollThumb = 56, kCollTool = 32, kCollSide = 16;
}  // namespace

CollectionView::CollectionView(CollectionPage* page) : PaintedList(page), page_(page) {
    setObjectName(QStringLiteral("coll-list"));
    setFrameShape(QFrame::NoFrame);
    avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
    images_ = new moments::MomentImages([this] { viewport()->update(); }, this);
    connect(this, &PaintedList::activated, this, &CollectionView::act);
}

// Rows are laid out again before the repaint, because both their number and their heights depend
// on the page's notes and on mine().
void CollectionView::changed() {
    relayoutRows();
    viewport()->update();
}

// One owner row, then the notes or a single placeholder when there are none, then two tool rows
// for the owner. It must agree with kindAt: three notes give the owner 6 rows and anyone else 4.
int CollectionView::rowCount() const {
    const int notes = std::max(1, int(page_->notes().size()));
    return 1 + notes + (page_->mine() ? 2 : 0);
}

// With three notes, row 0 is the owner, 1 to 3 are notes, 4 is rename and 5 is remove. With none,
// row 1 is the placeholder and still counts as last, so rename is row 2 and remove row 3.
// Ownership is not checked here; rowCount keeps the last two rows away from other users.
CollectionView::Kind CollectionView::kindAt(int row) const {
    const int n = int(page_->notes().size());
    if (row == 0) return Kind::owner;
    if (n == 0 && row == 1) return Kind::empty;
    const int last = std::max(1, n);
    if (row <= last) return Kind::note;
    return row == last + 1 ? Kind::rename : Kind::remove;
}

int CollectionView::noteAt(int row) const {
    return kindAt(row) == Kind::note ? row - 1 : -1;
}

int CollectionView::rowHeight(int row, int) const {
    switch (kindAt(row)) {
        case Kind::owner: return kCollOwnerRow;
        case Kind::empty: return kCollEmptyRow;
        case Kind::note: return kCollNoteRow;
        // The rename row is 9 pixels taller to hold the dividing line that paintRow draws above
        // its text; both places must use the same 9.
        default: return kCollToolRow + (kindAt(row) == Kind::rename ? 9 : 0);
    }
}

// Buttons are placed from the right edge inwards: remove in slot 0, down in slot 1, up in slot 2,
// each 34 pixels further left. If the row's right edge is at 399, their left edges are at 359, 325
// and 291. The empty rectangle for other rows and users contains no point, so callers can test it
// without checking first.
QRect CollectionView::toolRect(int row, Tool tool) const {
    if (!page_->mine() || noteAt(row) < 0 || tool == Tool::none) return {};
    const QRect r = rowRect(row);
    const int slot = tool == Tool::up ? 2 : tool == Tool::down ? 1 : 0;
    const int right = r.right() - 8 - slot * (kCollTool + 2);
    return QRect(right - kCollTool, r.center().y() - kCollTool / 2, kCollTool, kCollTool);
}

// The first note can't go up and the last can't go down; a single note can only be removed.
// Painting dims by this answer and a click obeys it, so both agree.
bool CollectionView::toolEnabled(int row, Tool tool) const {
    const int i = noteAt(row);
    if (i < 0 || !page_->mine()) return false;
    if (tool == Tool::up) return i > 0;
    if (tool == Tool::down) return i < page_->notes().size() - 1;
    return tool == Tool::remove;
}

void CollectionView::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    const Kind kind = kindAt(row);
    if (state.hovered && kind != Kind::empty) p.fillRect(rect, tg.fill);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == Kind::owner) {
        const QString owner = page_->owner();
        const QString name = Moments::I().nameOf(owner);
        const QRect avatar(rect.left() + kCollSide, rect.center().y() - 20, 40, 40);
        avatars_->paint(p, avatar, owner, name, Moments::I().faceOf(owner));
        const QString count = i18n::t(QStringLiteral("feed.coll.count"), {{"n", int(page_->notes().size())}});
        p.setFont(uiFont(13));
        const int countW = QFontMetrics(p.font()).horizontalAdvance(count);
        p.setPen(tg.textMuted);
        p.drawText(QRect(rect.right() - kCollSide - countW, rect.top(), countW, rect.height()), Qt::AlignVCenter, count);
        p.setFont(uiFont(16, 600));
        p.setPen(tg.textMain);
        // The name gets what is left between the avatar and the count, which is why the count is
        // measured first, in its own font.
        const QRect text(avatar.right() + 12, rect.top(), rect.right() - kCollSide - countW - avatar.right() - 24, rect.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(name, Qt::ElideRight, text.width()));
    } else if (kind == Kind::empty) {
        p.setFont(uiFont(14));
        p.setPen(tg.textMuted);
        p.drawText(rect, Qt::AlignCenter, i18n::t(QStringLiteral("feed.coll.empty")));
    } else if (kind == Kind::note) {
        paintNote(p, noteAt(row), rect);
    } else {
        int top = rect.top();
        if (kind == Kind::rename) {
            p.fillRect(QRect(rect.left(), top + 4, rect.width(), 1), tg.line);
            top += 9;
        }
        p.setFont(uiFont(15));
        p.setPen(kind == Kind::rename ? tg.textMain : tg.danger);
        p.drawText(QRect(rect.left() + kCollSide, top, rect.width() - 2 * kCollSide, kCollToolRow), Qt::AlignVCenter,
                   i18n::t(kind == Kind::rename ? QStringLiteral("feed.coll.rename") : QStringLiteral("feed.coll.delete")));
    }
}

void CollectionView::paintNote(QPainter& p, int index, const QRect& rect) {
    const Tg& tg = TgX::tg(this);
    const auto& note = page_->notes()[index];
    const QRect thumb(rect.left() + kCollSide, rect.center().y() - kCollThumb / 2, kCollThumb, kCollThumb);
    QColor tint = tg.accent;
    tint.setAlphaF(0.1);
    if (note.media.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(thumb, 8, 8);
    } else {
        const auto& first = note.media.first();
        images_->paint(p, thumb, first.cover(), tint, tg.textMuted, 8);
        if (first.isVideo()) {
            // A white play mark over a video's poster.
            QPainterPath play;
            const QPointF c = QRectF(thumb).center();
            play.moveTo(c + QPointF(-6, -9));
            play.lineTo(c + QPointF(10, 0));
            play.lineTo(c + QPointF(-6, 9));
            play.closeSubpath();
            p.fillPath(play, Qt::white);
        }
    }
    // The label falls back from the title to the text with its line breaks collapsed, then to a
    // fixed word, so no note is left with a bare number.
    QString label = note.title.trimmed();
    if (label.isEmpty()) label = note.text.simplified();
    if (label.isEmpty()) label = i18n::t(QStringLiteral("feed.video"));
    // The label is filled in last, so a percent marker inside a user's title is not taken for a
    // placeholder.
    label = QStringLiteral("%1. %2").arg(index + 1).arg(label);
    const int row = index + 1;
    // Space kept free for the three buttons: 3 * 34 + 8 = 110 pixels, the same measures toolRect
    // uses. Without it the text would run under them.
    const int toolsW = page_->mine() ? 3 * (kCollTool + 2) + 8 : 0;
    const QRect text(thumb.right() + 12, rect.top() + 8, rect.right() - kCollSide - toolsW - thumb.right() - 12, rect.height() - 16);
    p.setFont(uiFont(15));
    p.setPen(tg.textMain);
    const QFontMetrics fm(p.font());
    // At most two lines: the second one ends with an ellipsis when cut.
    QString shown = label;
    if (fm.boundingRect(text, Qt::TextWordWrap, label).height() > 2 * fm.lineSpacing()) {
        // Cuts a tenth at a time until the text and its ellipsis fit in two lines: 100 characters,
        // then 90, then 81. The integer division always shrinks keep, and the loop stops at one
        // character even if that doesn't fit.
        int keep = label.size();
        while (keep > 1 && fm.boundingRect(text, Qt::TextWordWrap, label.left(keep) + QStringLiteral("…")).height() >
                               2 * fm.lineSpacing())
            keep = keep * 9 / 10;
        shown = label.left(keep) + QStringLiteral("…");
    }
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, shown);
    if (!page_->mine()) return;
    const struct {
        Tool tool;
        const char* mark;
    } tools[] = {{Tool::up, "↑"}, {Tool::down, "↓"}, {Tool::remove, "✕"}};
    for (const auto& t : tools) {
        const QRect box = toolRect(row, t.tool);
        const bool on = toolEnabled(row, t.tool);
        QColor colour = t.tool == Tool::remove ? tg.danger : tg.textMain;
        if (!on) colour.setAlphaF(0.3);
        p.setPen(colour);
        p.setFont(uiFont(17, 600));
        p.drawText(box, Qt::AlignCenter, QString::fromUtf8(t.mark));
    }
}

void CollectionView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    for (Tool tool : {Tool::up, Tool::down, Tool::remove}) {
        if (!toolRect(row, tool).contains(at)) continue;
        // The base class still gets the release, so its own handling completes, but the flag makes
        // act ignore an activation sent during that call. It must be cleared right after, or later
        // clicks on rows would do nothing. A disabled button is swallowed the same way and doesn't
        // open the note.
        toolHit_ = true;
        PaintedList::mouseReleaseEvent(event);
        toolHit_ = false;
        if (!toolEnabled(row, tool)) return;
        // The page works with note indexes, one less than the row. remove takes its note by value,
        // so the running task keeps its own copy even if the list changes meanwhile.
        const int index = noteAt(row);
        if (tool == Tool::remove)
            fenk::detach(page_->remove(page_->notes()[index]), "collection remove");
        else
            fenk::detach(page_->move(index, tool == Tool::up ? -1 : 1), "collection move");
        return;
    }
    PaintedList::mouseReleaseEvent(event);
}

void CollectionView::act(int row) {
    // A release on a tool button runs the tool, not the row's own action.
    if (toolHit_) return;
    switch (kindAt(row)) {
        case Kind::owner: moments::openProfile(this, page_->owner()); break;
        case Kind::note: openNote(this, page_->notes()[noteAt(row)], std::nullopt); break;
        case Kind::rename: fenk::detach(page_->rename(), "collection rename"); break;
        case Kind::remove: fenk::detach(page_->deleteCollection(), "collection delete"); break;
        case Kind::empty: break;
    }
}

}  // namespace fenk::ui::feed

#include "moc_collection_view.cpp"

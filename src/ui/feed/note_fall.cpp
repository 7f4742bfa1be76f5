/*
 * Lays out a paged list of posts as cards, paints them and handles the mouse on them. The list's
 * signals drive it: new or replaced posts change the layout, and updateRange then sets the scroll
 * range and runs scrolled, which asks for the next page and lets the tracker count the cards in
 * view. Painting, hit tests and the tracker's answer read the same boxes, kept in content
 * coordinates, so the scroll bar's value is the one offset between them and the viewport. A card's
 * index in the layout is its post's index in the list.
 */
#include "ui/feed/note_fall.h"

#include "feed/feed_helpers.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/theme/theme_controller.h"
#include "ui/feed/note_open.h"
#include "ui/moments/moment_images.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

namespace fenk::ui::feed {

using fenk::feed::FallCard;
using fenk::feed::FallLayout;
using fenk::moments::Moments;

// Used both to measure (fallCardOf) and to paint (paintCard), so a card has room for text exactly
// when there is text to draw. A title of blanks counts as no title.
QString cardText(const MomentPost& post) {
    const QString title = post.title.trimmed();
    return title.isEmpty() ? post.text.simplified() : title;
}

// The ratio is taken from the first medium only; paintCard relies on this when it treats a set
// ratio as proof that media.first() exists.
FallCard fallCardOf(const MomentPost& post) {
    FallCard c;
    if (!post.media.isEmpty()) c.ratio = fenk::feed::coverRatio(post.media.first().w, post.media.first().h);
    c.hasText = !cardText(post).isEmpty();
    return c;
}

NoteFall::NoteFall(PostList* list, QString emptyText, fenk::feed::ImpTracker* tracker, QWidget* parent)
    : QAbstractScrollArea(parent), list_(list), emptyText_(std::move(emptyText)), tracker_(tracker) {
    setObjectName(QStringLiteral("note-fall"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(40);
    images_ = new moments::MomentImages([this] { viewport()->update(); }, this);
    avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
    // The tracker belongs to someone else, so its callback holds a guarded pointer and answers
    // with no cards once this view is gone.
    if (tracker_) tracker_->visible = [self = QPointer<NoteFall>(this)] {
        return self ? self->visibleCards() : fenk::feed::ImpTracker::Visible{};
    };
    // A negative index means the posts as a whole changed, so the cards are placed anew. For a
    // single post the boxes stay and only the paint is redone.
    connect(list_, &PostList::changed, this, [this](int index) {
        if (index < 0)
            relayout();
        else
            viewport()->update();
    });
    connect(list_, &PostList::appended, this, &NoteFall::appendCards);
    connect(list_, &PostList::stateChanged, this, [this] { viewport()->update(); });
    // Names and faces missing from a post are looked up in Moments while painting, so news about
    // people needs a repaint.
    Moments::I().peopleTick.watch(this, [this](int) { viewport()->update(); });
    // Posts the list already holds are placed at once, before a first page is asked for.
    relayout();
    // A list its owner kept across rebuilds is not loaded again.
    if (!list_->loaded() && !list_->loading()) fenk::detach(list_->refresh(), "note fall first page");
}

NoteFall::~NoteFall() {
    if (tracker_) tracker_->visible = {};
}

// Builds the cards from nothing; if the list is gone, the layout is emptied.
void NoteFall::relayout() {
    QList<FallCard> cards;
    if (list_) {
        cards.reserve(list_->posts().size());
        for (const MomentPost& p : list_->posts()) cards.append(fallCardOf(p));
    }
    layout_.setWidth(viewport()->width());
    layout_.reset(cards);
    updateRange();
}

// Adding is right only when the batch starts where the layout ends. With 20 cards placed, first =
// 20 is appended; first = 30 would leave a gap, so everything is laid out again.
void NoteFall::appendCards(int first, int count) {
    if (!list_ || first != layout_.count()) return relayout();
    QList<FallCard> cards;
    cards.reserve(count);
    for (int i = first; i < first + count && i < list_->posts().size(); ++i) cards.append(fallCardOf(list_->posts()[i]));
    layout_.append(cards);
    updateRange();
}

// The footer is part of the scrolled height: 2000 px of cards in an 800 px viewport give a maximum
// of 2000 + 56 - 800 = 1256. scrolled is called directly because a new range need not move the
// value, and a short first page must still lead to the next one.
void NoteFall::updateRange() {
    const int content = layout_.contentHeight() + kFooter;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    viewport()->update();
    scrolled();
}

void NoteFall::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Cover heights follow from the card width, so a new width means new boxes and a new range.
    if (viewport()->width() != layout_.width()) {
        layout_.setWidth(viewport()->width());
        updateRange();
    } else {
        verticalScrollBar()->setPageStep(viewport()->height());
    }
}

// The deltas are not needed: paintEvent works from the scroll bar's value.
void NoteFall::scrollContentsBy(int, int) {
    viewport()->update();
    scrolled();
}

void NoteFall::scrolled() {
    if (!list_) return;
    const int left = std::max(0, verticalScrollBar()->maximum() - verticalScrollBar()->value());
    // This runs on every scroll step, so the loading check keeps one page from being asked for
    // repeatedly. With a maximum of 1256, a value of 700 leaves 556 and loads; 600 leaves 656 and
    // does not.
    if (left < kMoreBelow && list_->loaded() && list_->next() && !list_->loading())
        fenk::detach(list_->more(), "note fall next page");
    if (tracker_) tracker_->check();
}

fenk::feed::ImpTracker::Visible NoteFall::visibleCards() const {
    fenk::feed::ImpTracker::Visible out;
    if (!list_ || !isVisible() || viewport()->height() <= 0) return out;
    const int top = verticalScrollBar()->value(), h = viewport()->height();
    for (int i : layout_.inBand(top, top + h)) {
        if (i >= list_->posts().size()) continue;
        const QRect& b = layout_.box(i);
        if (b.height() <= 0) continue;
        const int y = b.top() - top;
        // Both edges are clamped to the viewport and subtracted. With h = 800, a 300 px card at y
        // = -150 shows 150 px and counts; at y = -151 it shows 149 and does not. A card more than
        // twice as tall as the viewport can't count.
        const int seen = std::min(std::max(y + b.height(), 0), h) - std::min(std::max(y, 0), h);
        if (2 * seen >= b.height()) out.append({list_->posts()[i].id, i});
    }
    return out;
}

QRect NoteFall::cardRect(int index) const {
    if (index < 0 || index >= layout_.count()) return {};
    return layout_.box(index).translated(0, -verticalScrollBar()->value());
}

void NoteFall::openAt(int index) {
    if (!list_ || index < 0 || index >= list_->posts().size()) return;
    // A copy, so the post stays valid if opening it changes the list.
    const MomentPost post = list_->posts()[index];
    // A handler set by the owner replaces the whole default, including the tracker's "open" event.
    if (onOpen) return onOpen(post, index);
    if (tracker_) {
        tracker_->open(post.id, index);
        openNote(this, post, QStringLiteral("discover"));
    } else {
        openNote(this, post, std::nullopt);
    }
}

void NoteFall::notInterested(const QString& postID) {
    if (!list_) return;
    // The place is read before the removal, after which it would be lost; a negative result is
    // reported as 0.
    const int index = std::max(0, list_->indexOf(postID));
    if (tracker_) tracker_->nope(postID, index);
    list_->remove(postID);
    common::toast(this, i18n::t(QStringLiteral("square.notInterestedDone")));
}

void NoteFall::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    // From viewport to content coordinates: a click at y = 100 with the view scrolled by 500 hits
    // content row 600.
    const QPoint at = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    const int index = layout_.at(at);
    if (index >= 0) return openAt(index);
    // The footer: a failed page is tried again.
    if (list_ && list_->error() && at.y() >= layout_.contentHeight()) fenk::detach(list_->more(), "note fall retry");
}

void NoteFall::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    // Small touchpad steps add up just as whole notches do: 120 and 120 reach 240 and refresh.
    // Wheeling down, being away from the top or a load in progress sets the sum back to 0, so a
    // pull can't start a second refresh over a running one.
    if (dy > 0 && verticalScrollBar()->value() == 0 && list_ && !list_->loading()) {
        pulled_ += dy;
        if (pulled_ >= kPullToRefresh) {
            pulled_ = 0;
            fenk::detach(list_->refresh(), "note fall pull");
        }
        event->accept();
        return;
    }
    pulled_ = 0;
    QAbstractScrollArea::wheelEvent(event);
}

void NoteFall::contextMenuEvent(QContextMenuEvent* event) {
    // Only the discover waterfall has the menu.
    if (!tracker_ || !list_) return;
    const int index = layout_.at(event->pos() + QPoint(0, verticalScrollBar()->value()));
    if (index < 0 || index >= list_->posts().size()) return;
    // The menu runs its own event loop, in which the list may change. The id is kept instead of
    // the index, and notInterested looks the place up again.
    const QString id = list_->posts()[index].id;
    QMenu menu(this);
    QAction* nope = menu.addAction(i18n::t(QStringLiteral("square.notInterested")));
    nope->setObjectName(QStringLiteral("note-not-interested"));
    if (menu.exec(event->globalPos()) == nope) notInterested(id);
}

// The order of the checks matters: loading hides an earlier error, and an error hides the empty
// text. While a next page is still to come nothing is shown, so the end text appears only under a
// complete, non-empty list.
QString NoteFall::footerText() const {
    if (!list_) return {};
    if (list_->loading()) return i18n::t(QStringLiteral("common.loading"));
    if (list_->error()) return *list_->error() + QStringLiteral("  ·  ") + i18n::t(QStringLiteral("common.retry"));
    if (list_->loaded() && list_->posts().isEmpty()) return emptyText_;
    if (list_->next()) return {};
    return list_->posts().isEmpty() ? QString() : i18n::t(QStringLiteral("feed.fall.end"));
}

void NoteFall::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int top = verticalScrollBar()->value();
    // From here on, boxes and footer are drawn in content coordinates.
    p.translate(0, -top);
    if (list_)
        for (int i : layout_.inBand(top, top + viewport()->height()))
            if (i < list_->posts().size()) paintCard(p, list_->posts()[i], layout_.box(i));
    const QString footer = footerText();
    if (!footer.isEmpty()) {
        p.setPen(TgX::tg(this).textMuted);
        p.drawText(QRect(0, layout_.contentHeight(), viewport()->width(), kFooter), Qt::AlignCenter, footer);
    }
}

QStringList fallTextLines(const QFont& font, const QString& text, QSize area) {
    const QFontMetrics fm(font);
    // At least one line is given, even when the area is lower than a line. A height of 36 with a
    // spacing of 17 gives 2.
    const int most = std::max(1, area.height() / fm.lineSpacing());
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's length is read, since it decides how much text
        // the line takes.
        line.setLineWidth(area.width());
        // With most = 2, the first line is stored as wrapped; at the second, one line is already
        // stored, so all the remaining text goes into it and the loop stops.
        if (lines.size() == most - 1) {
            // The last line that fits takes the rest, elided.
            lines << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, area.width());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    for (QString& l : lines) l = l.trimmed();
    return lines;
}

namespace {

// Measures with the painter's current font, so the caller must set the font first.
void drawFallText(QPainter& p, const QRect& area, const QString& text) {
    const int step = QFontMetrics(p.font()).lineSpacing();
    const QStringList lines = fallTextLines(p.font(), text, area.size());
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(area.left(), area.top() + i * step, area.width(), step), Qt::AlignLeft | Qt::AlignVCenter,
                   lines[i]);
}

}  // namespace

void NoteFall::paintCard(QPainter& p, const MomentPost& post, const QRect& box) {
    // The theme's tokens, as every painted list: a style sheet's text colour
    // would otherwise meet the default palette's light tile.
    const Tg& tg = TgX::tg(this);
    const QColor text = tg.textMain;
    const QColor muted = tg.textMuted;
    const QColor line = tg.line;
    const FallCard card = fallCardOf(post);
    const QString shown = cardText(post);
    int y = box.top();
    // Kept as the base of the fonts below and put back at the end, because the same painter goes
    // on to the next card and the footer.
    QFont font = p.font();
    if (card.ratio) {
        // Adding 0.5 rounds to the nearest pixel: 180 wide at a ratio of 1.333 is 239.94, so 240.
        const QRect cover(box.left(), y, box.width(), int(box.width() * *card.ratio + 0.5));
        const auto& m = post.media.first();
        images_->paint(p, cover, m.cover(), line, muted, 8);
        p.setPen(Qt::white);
        if (m.isVideo()) {
            const QRect play(cover.right() - 28, cover.top() + 8, 20, 20);
            p.setBrush(QColor(0, 0, 0, 90));
            p.drawEllipse(play);
            QPainterPath tri;
            tri.moveTo(play.left() + 7, play.top() + 5);
            tri.lineTo(play.left() + 16, play.center().y() + 0.5);
            tri.lineTo(play.left() + 7, play.bottom() - 4);
            tri.closeSubpath();
            p.fillPath(tri, Qt::white);
            p.setBrush(Qt::NoBrush);
        }
        if (post.music) p.drawText(QRect(cover.left() + 8, cover.top() + 6, 24, 20), Qt::AlignLeft, QStringLiteral("♪"));
        // QRect::bottom() is the last row inside the rectangle, so one more is the first free row
        // below the cover.
        y = cover.bottom() + 1;
        if (card.hasText) {
            QFont bold = font;
            bold.setPixelSize(14);
            bold.setWeight(QFont::DemiBold);
            p.setFont(bold);
            p.setPen(text);
            const QRect area(box.left() + 4, y + 4, box.width() - 8, FallLayout::kTextLines - 6);
            drawFallText(p, area, shown);
            // The full text height is used up even by a single line, so the author row's place
            // does not depend on how the text wraps.
            y += FallLayout::kTextLines;
        }
    } else {
        const QRect boxText(box.left(), y, box.width(), FallLayout::kTextBox);
        p.setPen(Qt::NoPen);
        p.setBrush(tg.fill);
        p.drawRoundedRect(boxText, 8, 8);
        p.setBrush(Qt::NoBrush);
        QFont big = font;
        big.setPixelSize(15);
        p.setFont(big);
        p.setPen(text);
        drawFallText(p, boxText.adjusted(10, 10, -10, -10), shown);
        y = boxText.bottom() + 1;
    }
    // Author row: avatar, name, heart and likes.
    QFont small = font;
    small.setPixelSize(12);
    p.setFont(small);
    const QRect row(box.left() + 4, y + 6, box.width() - 8, 18);
    // What the post itself carries comes first; Moments is asked only for what is empty, here and
    // for the face.
    const QString name = post.authorName.isEmpty() ? Moments::I().nameOf(post.author) : post.authorName;
    avatars_->paint(p, QRect(row.left(), row.top(), 18, 18), post.author, name,
                    post.authorFace.isEmpty() ? Moments::I().faceOf(post.author) : post.authorFace);
    const bool liked = post.likedBy(chats::im().userID.get().value_or(QString()));
    const QString count = i18n::compactCount(post.likes.size());
    const QFontMetrics fm(small);
    const int countW = fm.horizontalAdvance(count);
    // Placed from the right edge: a wider count pushes the heart left and leaves less room for the
    // name.
    const QRect heart(row.right() - countW - 18, row.top() + 2, 14, 14);
    QPainterPath h;
    // Two curves, from the bottom tip up to the notch and back down the other side.
    h.moveTo(heart.center().x(), heart.bottom() - 1);
    h.cubicTo(heart.left() - 4, heart.top() + 6, heart.left() + 3, heart.top() - 3, heart.center().x(), heart.top() + 3);
    h.cubicTo(heart.right() - 3, heart.top() - 3, heart.right() + 4, heart.top() + 6, heart.center().x(), heart.bottom() - 1);
    const QColor danger(0xE5, 0x48, 0x4D);
    if (liked)
        p.fillPath(h, danger);
    else
        p.strokePath(h, QPen(muted, 1.2));
    p.setPen(muted);
    p.drawText(QRect(row.right() - countW, row.top(), countW, 18), Qt::AlignVCenter | Qt::AlignRight, count);
    p.setPen(text);
    // The name starts 24 px in, past the 18 px avatar, and its width less 30 ends it 6 px before
    // the heart. The same width is used to elide it.
    p.drawText(QRect(row.left() + 24, row.top(), heart.left() - row.left() - 30, 18), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(name, Qt::ElideRight, heart.left() - row.left() - 30));
    p.setFont(font);
}

}  // namespace fenk::ui::feed

#include "moc_note_fall.cpp"

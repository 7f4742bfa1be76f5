/*
 * Paints the story circles of the row and of the compact header, and turns clicks on them into
 * opening a viewer, starting a new story or toggling the row. Both widgets read the feed from the
 * store when they paint and run refresh() when the store, the people data or the own profile
 * changes. They have no child widgets for the entries, so the geometry in paintEvent is repeated
 * in the hit tests and the two must change together. The row and the header are linked through the
 * storiesExpanded() flag, which the header flips and the row watches.
 */
#include "ui/stories/stories_row.h"

#include "feed/story_store.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/stories/square_side.h"
#include "ui/stories/story_open.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "util/detach.h"

#include <QMouseEvent>
#include <QSet>
#include <QPainter>
#include <QWheelEvent>

namespace fenk::ui::stories {
namespace {

using fenk::stories::StoryStore;

constexpr int kPad = 6, kCircle = 48;

// Empty while the own profile is not there yet; watchStore() repaints once selfInfo changes.
QString myName() {
    const auto& self = Im::I().selfInfo.get();
    return self ? QString::fromStdString(self->nickname()) : QString();
}
QString myFace() {
    const auto& self = Im::I().selfInfo.get();
    return self ? QString::fromStdString(self->faceURL()) : QString();
}
QString myID() {
    return Im::I().userID.get().value_or(QString());
}

// A ring of the given colour around the avatar, with a gap in the background colour.
void paintRing(QPainter& p, const QRectF& box, const QColor& ring, const QColor& gap) {
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(box);
    p.setBrush(gap);
    p.drawEllipse(box.adjusted(2, 2, -2, -2));
}

void paintPlus(QPainter& p, const QRectF& box, const QColor& border, const Tg& tg) {
    p.setPen(QPen(border, 1.5));
    p.setBrush(tg.accent);
    p.drawEllipse(box);
    p.setPen(QPen(tg.onAccent, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    const double r = box.width() / 2 - 4;
    p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
    p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
}

// The names and faces are looked up while painting, so a change in the people data has to trigger
// a refresh as well as a change in the stories. The view is the connection's context object, which
// ends the connection when the view is destroyed.
void watchStore(QWidget* view, StoryStore& store, std::function<void()> refresh) {
    QObject::connect(&store, &StoryStore::changed, view, refresh);
    fenk::moments::Moments::I().peopleTick.watch(view, [refresh](int) { refresh(); });
    Im::I().selfInfo.watch(view, [refresh](const auto&) { refresh(); });
}

}  // namespace

StoriesRow::StoriesRow(StoryStore& store, bool alwaysShown, QWidget* parent, Observable<bool>* shown)
    : QWidget(parent), store_(store), alwaysShown_(alwaysShown) {
    setObjectName(QStringLiteral("storiesRow"));
    avatars_ = std::make_unique<ui::AvatarPainter>([this] { update(); });
    new fenk::stories::StoriesUse(this, shown);
    watchStore(this, store_, [this] { refresh(); });
    fenk::stories::storiesExpanded().watch(this, [this](bool) { refresh(); });
    refresh();
}

StoriesRow::~StoriesRow() = default;

void StoriesRow::setHidden_(bool hidden) {
    hidden_ = hidden;
    refresh();
}

// The height is 6 px of padding above and below plus 63 + 2 + 15, so 92 px; the width is that of
// four entries, 260 px.
QSize StoriesRow::sizeHint() const {
    return {kPad * 2 + kItemWidth * 4, kPad * 2 + 63 + 2 + 15};
}

// hidden_ wins over everything, even alwaysShown_. Without alwaysShown_ the row needs both the
// expanded flag and at least one group in the feed. A row that is not shown also gets height 0.
void StoriesRow::refresh() {
    const bool show = !hidden_ && (alwaysShown_ || (fenk::stories::storiesExpanded().get() && !store_.feed().groups.isEmpty()));
    setFixedHeight(show ? sizeHint().height() : 0);
    setVisible(show);
    update();
}

// Leaves out the own entry, which is why scrollTo() adds one.
int StoriesRow::entries() const {
    return int(store_.feed().groups.size() + public_.size());
}

// Keeps one entry per user. The set starts with the own id and the users of the feed as it is at
// this call, and grows as items are taken, so the first item of a repeated user wins. Items whose
// latest story has no id are skipped.
void StoriesRow::setPublic(QList<fenk::stories::SquareItem> items) {
    QSet<QString> placed{myID()};
    for (const auto& g : store_.feed().groups) placed.insert(g.userID);
    QList<fenk::stories::StoryGroup> unseen, seen;
    for (const auto& item : items) {
        if (placed.contains(item.user) || item.latest.id.isEmpty()) continue;
        placed.insert(item.user);
        (item.unseen ? unseen : seen) << fenk::stories::StoryGroup{item.user, {item.latest}, item.unseen, 0};
    }
    // Unseen users come first and each half keeps the order it came in: A seen, B unseen, C seen
    // becomes B, A, C.
    public_ = unseen + seen;
    update();
}

int StoriesRow::entryAt(const QPoint& at) const {
    const int x = at.x() - kPad + scroll_;
    // Negative x must be caught before the division, which rounds towards zero: -5 / 62 is 0 and
    // would count as the own entry.
    if (x < 0 || at.y() < kPad || at.y() > height() - kPad) return -2;
    // Slot 0 is the own entry, so the index is the slot less one. Unscrolled, x 30 gives 24 / 62 =
    // 0 and so -1; x 80 gives 74 / 62 = 1 and so entry 0.
    const int i = x / kItemWidth - 1;
    return i < entries() ? i : -2;
}

void StoriesRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Tg& tg = TgX::tg(this);
    p.fillRect(rect(), tg.bg);
    p.setRenderHint(QPainter::Antialiasing);
    QFont label = font();
    label.setPixelSize(11);
    const QFontMetrics fm(label);
    const auto& feed = store_.feed();
    // Places one slot, skips it when it lies wholly outside the widget, and leaves the circle to
    // the callback; the name below is elided to the slot's width.
    const auto item = [&](int slot, const QString& text, const std::function<void(const QRectF&)>& circle) {
        const int left = kPad + slot * kItemWidth - scroll_;
        if (left > width() || left + kItemWidth < 0) return;
        const QRectF c(left + (kItemWidth - kCircle) / 2.0, kPad, kCircle, kCircle);
        circle(c);
        p.setFont(label);
        p.setPen(tg.textMuted);
        p.drawText(QRect(left, kPad + kCircle + 3, kItemWidth, fm.height() + 2), Qt::AlignHCenter | Qt::AlignTop,
                   fm.elidedText(text, Qt::ElideRight, kItemWidth - 4));
    };
    item(0, i18n::t(QStringLiteral("story.mine")), [&](const QRectF& c) {
        if (!feed.mine.isEmpty()) {
            paintRing(p, c, tg.accent, tg.bg);
            // The inset of 3.5 px leaves room for the 2 px ring and 1.5 px of gap. With no own
            // stories there is no ring and the avatar is drawn larger.
            avatars_->paint(p, c.adjusted(3.5, 3.5, -3.5, -3.5).toRect(), myID(), myName(), myFace());
        } else {
            avatars_->paint(p, c.adjusted(2, 2, -2, -2).toRect(), myID(), myName(), myFace());
        }
        // Sticks out 2 px past the circle at the right and bottom. mouseReleaseEvent builds the
        // same rectangle from the scroll offset.
        paintPlus(p, QRectF(c.right() - 16, c.bottom() - 16, 18, 18), tg.bg, tg);
    });
    // Friends' groups first, then public users: entryAt() and mouseReleaseEvent count in this
    // order.
    const QList<fenk::stories::StoryGroup> all = feed.groups + public_;
    for (int i = 0; i < all.size(); ++i) {
        const auto& g = all[i];
        const QString name = fenk::moments::Moments::I().nameOf(g.userID);
        item(i + 1, name, [&](const QRectF& c) {
            QColor muted = tg.textMuted;
            muted.setAlphaF(0.35);
            paintRing(p, c, g.unseen ? tg.accent : muted, tg.bg);
            avatars_->paint(p, c.adjusted(3.5, 3.5, -3.5, -3.5).toRect(), g.userID, name,
                            fenk::moments::Moments::I().faceOf(g.userID));
        });
    }
    if (all.isEmpty() && !emptyText_.isEmpty()) {
        QFont empty = font();
        empty.setPixelSize(13);
        p.setFont(empty);
        p.setPen(tg.textMuted);
        const int left = kPad + kItemWidth + 8;
        p.drawText(QRect(left, 0, std::max(0, width() - left - kPad), kPad + kCircle), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(empty).elidedText(emptyText_, Qt::ElideRight, std::max(0, width() - left - kPad)));
    }
    p.setPen(QPen(tg.line, 0.5));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void StoriesRow::setEmptyText(QString text) {
    emptyText_ = std::move(text);
    update();
}

void StoriesRow::scrollTo(int x) {
    const int total = kPad * 2 + kItemWidth * (entries() + 1);
    // Keeps the last entry from being pulled past the right edge: 9 entries make 12 + 62 * 10 =
    // 632 px, so a 400 px wide row scrolls to 232 at most. A row whose entries all fit stays at 0.
    scroll_ = std::clamp(x, 0, std::max(0, total - width()));
    update();
}

void StoriesRow::mousePressEvent(QMouseEvent* e) {
    pressAt_ = e->pos();
    pressScroll_ = scroll_;
    dragging_ = false;
}

void StoriesRow::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const int dx = e->pos().x() - pressAt_.x();
    // Less than 8 px of movement is still a tap. Once past that, dragging_ stays set until the
    // release, even if the pointer comes back.
    if (!dragging_ && std::abs(dx) < 8) return;
    dragging_ = true;
    // Measured from the offset at the press and not from the last move, so no rounding or clamping
    // adds up. A press at scroll 50 dragged 30 px to the left gives 80.
    scrollTo(pressScroll_ - dx);
}

void StoriesRow::mouseReleaseEvent(QMouseEvent* e) {
    // The release that ends a drag opens nothing, and the exchange clears the flag for the next
    // press.
    if (std::exchange(dragging_, false) || e->button() != Qt::LeftButton) return;
    const int i = entryAt(e->pos());
    if (i == -1) {
        const int left = kPad - scroll_;
        const QRectF plus(left + (kItemWidth - kCircle) / 2.0 + kCircle - 16, kPad + kCircle - 16, 18, 18);
        if (plus.contains(e->pos()))
            detach(startNewStory(this), "new story");
        else
            openMine(this);
    } else if (i >= 0 && i < store_.feed().groups.size()) {
        detach(openStoryViewer(this, store_.feed().groups, i, std::nullopt), "stories row");
    } else if (i >= 0) {
        // Public users are counted after the friends: with 3 groups, entry 4 is public user 1. The
        // viewer gets squareUserSource() here because each public group holds just the user's
        // latest story.
        const int at = i - int(store_.feed().groups.size());
        detach(openStoryViewer(this, public_, at, std::nullopt, squareUserSource()), "public stories");
    }
}

void StoriesRow::wheelEvent(QWheelEvent* e) {
    // Sideways (or a plain wheel) scrolls the row; a trackpad gives pixels.
    const QPoint pixels = e->pixelDelta();
    if (!pixels.isNull()) {
        // A mostly vertical trackpad move is ignored, which lets the parent widget handle it.
        if (std::abs(pixels.x()) < std::abs(pixels.y())) return e->ignore();
        scrollTo(scroll_ - pixels.x());
        return e->accept();
    }
    const int delta = e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
    // A wheel notch of 120 moves the row by 60 px, nearly one entry.
    scrollTo(scroll_ - delta / 2);
    e->accept();
}

StoriesHeader::StoriesHeader(StoryStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("storiesHeader"));
    avatars_ = std::make_unique<ui::AvatarPainter>([this] { update(); });
    new fenk::stories::StoriesUse(this);
    watchStore(this, store_, [this] { refresh(); });
    refresh();
}

StoriesHeader::~StoriesHeader() = default;

int StoriesHeader::widthFor(const fenk::stories::StoryFeed& feed) {
    if (feed.groups.isEmpty()) return 0;
    const int n = std::min<int>(3, int(feed.groups.size()));
    // 149 is where the label starts with a single face, 47 + 24 + 6 = 77, plus its 72 px. Each
    // further face shifts the label by 16 px, so three faces give 181. paintEvent uses the same
    // numbers.
    return 149 + 16 * (n - 1);
}

QSize StoriesHeader::sizeHint() const {
    return {widthFor(store_.feed()), 47};
}

void StoriesHeader::refresh() {
    const int w = widthFor(store_.feed());
    setFixedWidth(w);
    setVisible(w > 0);
    updateGeometry();
    update();
}

void StoriesHeader::paintEvent(QPaintEvent*) {
    const auto& feed = store_.feed();
    if (feed.groups.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    // The header's own background colour, used for the gaps so they blend into whatever it is
    // painted on.
    const QColor back = palette().color(backgroundRole());
    const int midY = height() / 2;
    const QRectF own(4, midY - 15, 30, 30);
    if (!feed.mine.isEmpty()) {
        paintRing(p, own, tg.accent, back);
        avatars_->paint(p, own.adjusted(3.5, 3.5, -3.5, -3.5).toRect(), myID(), myName(), myFace());
    } else {
        avatars_->paint(p, own.adjusted(1, 1, -1, -1).toRect(), myID(), myName(), myFace());
    }
    paintPlus(p, QRectF(own.right() - 10, own.bottom() - 10, 14, 14), back, tg);
    const int n = std::min<int>(3, int(feed.groups.size()));
    const double left = 4 + 35 + 4 + 4;
    // Drawn from last to first so the first face ends up on top. Circles of 24 px set 16 px apart
    // overlap by 8, and the 1 px rim in the background colour separates them.
    for (int i = n - 1; i >= 0; --i) {
        const QRectF c(left + 16 * i, midY - 12, 24, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawEllipse(c);
        const QString user = feed.groups[i].userID;
        avatars_->paint(p, c.adjusted(1, 1, -1, -1).toRect(), user, fenk::moments::Moments::I().nameOf(user),
                        fenk::moments::Moments::I().faceOf(user));
    }
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(tg.accent);
    const QFontMetrics fm(f);
    const int tx = int(left + 16 * (n - 1) + 24 + 6);
    p.drawText(QRect(tx, 0, 72, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(i18n::t(QStringLiteral("story.count"), {{"n", int(feed.groups.size())}}), Qt::ElideRight, 72));
}

void StoriesHeader::mouseReleaseEvent(QMouseEvent* e) {
    if (e->pos().x() < 4 + 35) {
        // The badge as paintEvent places it: the own circle ends at x 34 and 15 px below the
        // middle, and the badge starts 10 px before both.
        const QRectF plus(4 + 30 - 10, height() / 2 + 15 - 10, 14, 14);
        if (plus.contains(e->pos()))
            detach(startNewStory(this), "new story");
        else
            openMine(this);
        return;
    }
    auto& expanded = fenk::stories::storiesExpanded();
    // A click to the right of the own circle, on faces or label, flips the shared flag; rows
    // watching it then show or hide themselves.
    expanded.set(!expanded.get());
}

}  // namespace fenk::ui::stories

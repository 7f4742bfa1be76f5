/*
 * Draws the controls over a short video and turns mouse input on them into callbacks. setPost
 * stores the post and asks for a repaint; layoutParts derives the keyed boxes from that post and
 * the widget's size, and painting and hit-testing both call it afresh, so no box is cached.
 * textTop measures the text block and paintText draws it, so the two must agree on heights and
 * gaps. A press is held in pressed_ until the release decides what it was.
 */
#include "ui/videos/video_chrome.h"

#include "feed/feed_helpers.h"
#include "im/moments/moments_store.h"
#include "services/i18n.h"
#include "ui/moments/moment_images.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace fenk::ui::videos {
namespace {

constexpr int kSideWidth = 52;
constexpr int kIcon = 34;
// 34 + 2 + 16 + 18 = 70 px from one button to the next. layoutParts takes the last 18 off the hit
// box, so a click in the gap between two buttons hits neither.
constexpr int kSideButtonHeight = kIcon + 2 + 16 + 18;  // icon, count, space below
constexpr int kMoreHeight = 30 + 8;
const QColor kShadow(0, 0, 0, 138);
const QColor kLiked(0xFF, 0x3B, 0x5C);
const QColor kSaved(0xF7, 0xC1, 0x2F);

QString lineText(const fenk::moments::MomentPost& post) {
    return post.title.trimmed().isEmpty() ? post.text : post.title;
}

// The dark copy goes first, one pixel lower, so the coloured text lands on top of it. The
// painter's font must be set beforehand.
void shadowText(QPainter& p, const QRect& box, int flags, const QString& text, const QColor& colour = Qt::white) {
    p.setPen(kShadow);
    p.drawText(box.translated(0, 1), flags, text);
    p.setPen(colour);
    p.drawText(box, flags, text);
}

// Up to two lines of text within width, the second ending in an ellipsis when cut.
QStringList twoLines(const QString& text, const QFont& font, int width) {
    const QString flat = QString(text).replace('\n', ' ');
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The second line takes everything after the first, not just what the layout would fit on
        // it, so elidedText can see that text is left over and add the ellipsis.
        if (lines.size() == 1) {
            lines << QFontMetrics(font).elidedText(flat.mid(consumed), Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    lines.removeAll(QString());
    return lines;
}

// Starts at the bottom tip, curves up the left side to the notch a quarter of the way down, then
// mirrors that back to the tip.
QPainterPath heartPath(const QRectF& r) {
    QPainterPath path;
    const double w = r.width(), h = r.height();
    path.moveTo(r.left() + w / 2, r.top() + h * 0.92);
    path.cubicTo(r.left() - w * 0.05, r.top() + h * 0.55, r.left() + w * 0.12, r.top() - h * 0.05,
                 r.left() + w / 2, r.top() + h * 0.25);
    path.cubicTo(r.left() + w * 0.88, r.top() - h * 0.05, r.left() + w * 1.05, r.top() + h * 0.55,
                 r.left() + w / 2, r.top() + h * 0.92);
    return path;
}

QPainterPath starPath(const QRectF& r) {
    QPainterPath path;
    const QPointF c = r.center();
    const double outer = r.width() / 2, inner = outer * 0.45;
    // Ten points, 36 degrees apart, starting straight up because y grows downwards. Even ones lie
    // on the outer radius and odd ones on the inner: a 30 px box gives 15 and 6.75.
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rad = i % 2 ? inner : outer;
        const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
        i ? path.lineTo(pt) : path.moveTo(pt);
    }
    path.closeSubpath();
    return path;
}

QPainterPath bubblePath(const QRectF& r) {
    QPainterPath path;
    const QRectF body(r.left() + 2, r.top() + 3, r.width() - 4, r.height() * 0.72);
    path.addRoundedRect(body, body.height() / 2.2, body.height() / 2.2);
    QPainterPath tail;
    // The tail starts 2 px inside the body so the two overlap, and united() merges them into one
    // outline; otherwise the stroke would cross the bubble where they meet.
    tail.moveTo(body.left() + body.width() * 0.28, body.bottom() - 2);
    tail.lineTo(body.left() + body.width() * 0.18, r.bottom() - 2);
    tail.lineTo(body.left() + body.width() * 0.48, body.bottom() - 2);
    return path.united(tail);
}

}  // namespace

VideoChrome::VideoChrome(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("video-chrome"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    faces_ = new ui::AvatarPainter([this] { update(); }, this);
    // paintText reads names and faces from the Moments store while painting, so a repaint is
    // enough to pick up a change.
    fenk::moments::Moments::I().peopleTick.watch(this, [this](const int&) { update(); });
}

void VideoChrome::setPost(std::optional<fenk::moments::MomentPost> post, QString me) {
    post_ = std::move(post);
    me_ = std::move(me);
    // Asks for the author's details; until a name is there, paintText falls back on what the post
    // carries.
    if (post_) fenk::moments::Moments::I().ensurePeople({post_->author});
    update();
}

QList<VideoChrome::Part> VideoChrome::layoutParts() const {
    QList<Part> parts;
    if (!post_) return parts;
    const QString id = post_->id;
    const int x = width() - 12 - kSideWidth;
    // The column ends 96 px above the bottom edge. At a height of 800 it starts at 800 - 96 - (210
    // + 38) = 456, with buttons at 456, 526 and 596 and the more button from 666 to 704.
    int y = height() - 96 - (3 * kSideButtonHeight + kMoreHeight);
    for (const char* role : {"video-like-", "video-save-", "video-comment-"}) {
        parts << Part{QString::fromLatin1(role) + id, QRect(x, y, kSideWidth, kSideButtonHeight - 18)};
        y += kSideButtonHeight;
    }
    parts << Part{QStringLiteral("video-more-") + id, QRect(x, y, kSideWidth, kMoreHeight)};
    const int top = textTop();
    // The text ends 80 px short of the right edge and the side column begins 64 px short of it,
    // which leaves 16 px between them: 320 against 336 at a width of 400. std::max prevents a
    // negative width on a very narrow widget.
    parts << Part{QStringLiteral("video-author-") + id, QRect(16, top, std::max(0, width() - 96), 30)};
    if (!lineText(*post_).isEmpty())
        parts << Part{QStringLiteral("video-text-") + id, QRect(16, top + 38, std::max(0, width() - 96), 40)};
    return parts;
}

// Works upwards from the bottom edge: adds up the rows the post has and leaves 20 px below them.
// The author row alone at a height of 800 gives 750. Needs a post, as post_ is dereferenced
// unchecked. A row or gap changed here must change in paintText too, or the block shifts against
// the bottom.
int VideoChrome::textTop() const {
    int h = 30;  // the author row
    if (!lineText(*post_).isEmpty()) {
        const QStringList lines = twoLines(lineText(*post_), uiFont(14), std::max(10, width() - 96));
        h += 8 + lines.size() * QFontMetrics(uiFont(14)).height();
    }
    if (post_->coll) h += 6 + QFontMetrics(uiFont(12)).height();
    if (post_->music) h += 6 + QFontMetrics(uiFont(12)).height();
    return height() - 20 - h;
}

QRect VideoChrome::rectOf(const QString& key) const {
    for (const Part& part : layoutParts())
        if (part.key == key) return part.box;
    return {};
}

QString VideoChrome::keyAt(QPoint at) const {
    for (const Part& part : layoutParts())
        if (part.box.contains(at)) return part.key;
    return {};
}

void VideoChrome::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shade keeps white text readable over bright videos.
    QLinearGradient shade(0, height() - 240, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 0x8C));
    p.fillRect(QRect(0, height() - 240, width(), 240), shade);
    if (!post_) return;
    for (const Part& part : layoutParts())
        if (part.key.startsWith(QLatin1String("video-like-")) || part.key.startsWith(QLatin1String("video-save-")) ||
            part.key.startsWith(QLatin1String("video-comment-")) || part.key.startsWith(QLatin1String("video-more-")))
            paintSide(p, part);
    paintText(p);
}

void VideoChrome::paintSide(QPainter& p, const Part& part) const {
    const QRectF icon(part.box.center().x() - kIcon / 2.0, part.box.top(), kIcon, kIcon);
    // The wide dark stroke one pixel down shows as a halo around the thinner outline drawn over
    // it. An invalid colour stands for the inactive state: white outline, no fill.
    const auto outlined = [&](const QPainterPath& path, const QColor& fill) {
        p.setPen(QPen(kShadow, 4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path.translated(0, 1));
        p.setPen(fill.isValid() ? QPen(fill, 2.2) : QPen(Qt::white, 2.2));
        p.setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
        p.drawPath(path);
    };
    // -1 marks a part without a count, which is the more button; a count of 0 still gets its pill.
    qint64 count = -1;
    if (part.key.startsWith(QLatin1String("video-like-"))) {
        const bool liked = post_->likedBy(me_);
        outlined(heartPath(icon.adjusted(3, 5, -3, -3)), liked ? kLiked : QColor());
        count = post_->likes.size();
    } else if (part.key.startsWith(QLatin1String("video-save-"))) {
        outlined(starPath(icon.adjusted(2, 2, -2, -2)), post_->saved ? kSaved : QColor());
        count = post_->saves;
    } else if (part.key.startsWith(QLatin1String("video-comment-"))) {
        outlined(bubblePath(icon.adjusted(3, 4, -3, -3)), QColor());
        count = post_->comments.size();
    } else {
        p.setPen(Qt::NoPen);
        const QPointF c(part.box.center().x(), part.box.top() + kMoreHeight / 2.0);
        for (int dx : {-9, 0, 9}) {
            p.setBrush(kShadow);
            p.drawEllipse(c + QPointF(dx, 1), 3.4, 3.4);
            p.setBrush(Qt::white);
            p.drawEllipse(c + QPointF(dx, 0), 3, 3);
        }
    }
    if (count < 0) return;
    // On a pale pill of shade: white figures alone vanish on bright frames.
    p.setFont(uiFont(12, 600));
    const QString text = i18n::compactCount(count);
    const int w = QFontMetrics(p.font()).horizontalAdvance(text) + 12;
    const QRect pill(part.box.center().x() - w / 2, int(icon.bottom()) + 2, w, 17);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x73));
    p.drawRoundedRect(pill, 8.5, 8.5);
    shadowText(p, pill, Qt::AlignCenter, text);
}

void VideoChrome::paintText(QPainter& p) const {
    auto& people = fenk::moments::Moments::I();
    int y = textTop();
    const int w = std::max(10, width() - 96);
    const QString face = people.faceOf(post_->author);
    QString name = people.nameOf(post_->author);
    // The store's name comes first, then the one in the post, and last the author value itself, so
    // the row is not left unnamed while the store has no name.
    if (name.isEmpty()) name = post_->authorName.isEmpty() ? post_->author : post_->authorName;
    faces_->paint(p, QRect(16, y, 30, 30), post_->author, name, face.isEmpty() ? post_->authorFace : face);
    p.setFont(uiFont(15, 600));
    shadowText(p, QRect(16 + 38, y, w - 38, 30), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(uiFont(15, 600)).elidedText(QStringLiteral("@") + name, Qt::ElideRight, w - 38));
    y += 30;
    if (const QString text = lineText(*post_); !text.isEmpty()) {
        y += 8;
        p.setFont(uiFont(14));
        const int lh = QFontMetrics(uiFont(14)).height();
        for (const QString& line : twoLines(text, uiFont(14), w)) {
            shadowText(p, QRect(16, y, w, lh), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lh;
        }
    }
    p.setFont(uiFont(12));
    const int small = QFontMetrics(uiFont(12)).height();
    if (post_->coll) {
        y += 6;
        shadowText(p, QRect(16, y, w, small), Qt::AlignLeft | Qt::AlignVCenter,
                   fenk::feed::collLine(fenk::feed::CollRef::fromJson(*post_->coll)));
        y += small;
    }
    if (post_->music) {
        y += 6;
        shadowText(p, QRect(16, y, w, small), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("♪ ") + fenk::feed::NoteMusic::fromJson(*post_->music).title);
    }
}

void VideoChrome::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = event->position().toPoint();
}

void VideoChrome::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    const QPoint from = *std::exchange(pressed_, std::nullopt);
    // Only the vertical distance counts. A press at y 500 released at 430 gives -70, which passes
    // the limit of 60 and reports 1; a purely sideways drag is handled as a tap.
    const int dy = event->position().toPoint().y() - from.y();
    if (std::abs(dy) >= kSwipeDistance) {
        if (onSwipe) onSwipe(dy < 0 ? 1 : -1);
        return;
    }
    // The press point decides the target, so a small slip before the release still hits the button
    // aimed at. A hit with no onPress set is dropped rather than passed on to onTap.
    const QString key = keyAt(from);
    if (!key.isEmpty()) {
        if (onPress) onPress(key);
    } else if (onTap) {
        onTap();
    }
}

}  // namespace fenk::ui::videos

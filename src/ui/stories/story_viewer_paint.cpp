// What the story viewer draws: the medium (a picture, a video's frames or
// its still) with its filter and overlays, the header with the progress
// bars, the bottom bar, and on the square the side column of actions.
#include "ui/stories/story_viewer.h"

#include "feed/story_filters.h"
#include "services/i18n.h"
#include "ui/composer/emoji/emoji_grid.h"
#include "ui/settings/settings_icons.h"
#include "ui/widgets/avatar_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace fenk::ui::stories {
namespace {

// Button width, space between buttons, and the extra height that like and comments get for the
// number under their icon.
constexpr int kSideWidth = 56, kSideGap = 18, kSideLabel = 16;

// Four curves run from the bottom tip over the left lobe to the notch, then over the right lobe
// back to the tip. The two halves mirror each other, so their x fractions add up to 1 (0.28 and
// 0.72); change them in pairs. In a box of 30 by 30 the tip is at (15, 27) and the notch at (15,
// 8.4).
void paintSideHeart(QPainter& p, const QRectF& box, bool filled) {
    QPainterPath heart;
    const double w = box.width(), h = box.height();
    const QPointF o = box.topLeft();
    heart.moveTo(o + QPointF(w / 2, h * 0.9));
    heart.cubicTo(o + QPointF(w * 0.05, h * 0.6), o + QPointF(-w * 0.05, h * 0.15), o + QPointF(w * 0.28, h * 0.12));
    heart.cubicTo(o + QPointF(w * 0.4, h * 0.1), o + QPointF(w * 0.48, h * 0.2), o + QPointF(w / 2, h * 0.28));
    heart.cubicTo(o + QPointF(w * 0.52, h * 0.2), o + QPointF(w * 0.6, h * 0.1), o + QPointF(w * 0.72, h * 0.12));
    heart.cubicTo(o + QPointF(w * 1.05, h * 0.15), o + QPointF(w * 0.95, h * 0.6), o + QPointF(w / 2, h * 0.9));
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0x3B, 0x5C));
    } else {
        p.setPen(QPen(Qt::white, 2.4));
        p.setBrush(Qt::NoBrush);
    }
    p.drawPath(heart);
}

}  // namespace

// The area that holds the story and its controls; the other boxes are measured from it. A wide
// window gets a centred 9:16 column: 1600 by 900 gives a width of 506 starting at x 547. Both
// tests must hold, so 600 by 400 (not over 700 wide) and 800 by 1200 (taller than wide) use the
// whole widget.
QRect StoryViewer::column() const {
    const QRect r = rect();
    if (r.width() > 700 && r.width() > 0.8 * r.height()) {
        const int w = std::min(r.width(), r.height() * 9 / 16);
        return QRect(r.left() + (r.width() - w) / 2, r.top(), w, r.height());
    }
    return r;
}

// The box is larger than the disc of 34 px that paintEvent draws in its middle.
QRect StoryViewer::closeBox() const {
    const QRect c = column();
    return QRect(c.right() - 44, c.top() + 18, 44, 44);
}

// Ends 4 px before the close box, so the two never overlap; moving one means moving the other.
QRect StoryViewer::moreBox() const {
    const QRect c = column();
    return QRect(c.right() - 88, c.top() + 18, 40, 44);
}

// Six equal slots in a row above the reply field. The division drops the remainder, so a column of
// 506 has slots of 84 and 2 px left over at the right. An index of 6 or more would lie outside the
// slots.
QRect StoryViewer::reactionBox(int i) const {
    const QRect c = column();
    const int w = c.width() / 6;
    return QRect(c.left() + i * w, c.bottom() - 120, w, 52);
}

QRect StoryViewer::viewersBox() const {
    const QRect c = column();
    return QRect(c.left() + 12, c.bottom() - 52, 180, 40);
}

QRect StoryViewer::sideBox(Side which) const {
    // Laid out from the bottom up: more (others' stories only, 14 px further
    // down), share, comments, like, the owner's face.
    const QRect c = column();
    const int left = c.right() - 6 - kSideWidth;
    int bottom = c.bottom() - 90;
    const bool menu = !mine();
    // Each call takes the next box upwards and moves bottom past it and the gap, so the order of
    // the calls below is the layout. With c.bottom() at 899, more starts at y 769, share at 681,
    // comments at 591, like at 501 and the face at 427. On an own story more stays empty and share
    // moves down to 753.
    const auto take = [&](int height) {
        const QRect box(left, bottom - height, kSideWidth, height);
        bottom -= height + kSideGap;
        return box;
    };
    const QRect more = menu ? take(40) : QRect();
    if (menu) bottom -= 14;
    const QRect share = take(kSideWidth);
    const QRect comments = take(kSideWidth + kSideLabel);
    const QRect like = take(kSideWidth + kSideLabel);
    const QRect face = take(kSideWidth);
    switch (which) {
    case Side::face: return face;
    case Side::like: return like;
    case Side::comments: return comments;
    case Side::share: return share;
    case Side::more: return more;
    }
    return {};
}

// Tries the size stored with the story, then the video's, then the loaded picture's, and at last
// 9:16. Every candidate is checked to be non-empty, so the box computed from the result has a
// usable aspect ratio even before anything has loaded.
QSizeF StoryViewer::mediaSize(const Story& story) const {
    if (story.media.w > 0 && story.media.h > 0) return QSizeF(story.media.w, story.media.h);
    if (videoSize_.isValid() && !videoSize_.isEmpty()) return videoSize_;
    if (!image_.isNull()) return image_.size();
    return QSizeF(9, 16);
}

// Returns whether the medium itself is on screen, not merely whether something was drawn. For a
// video's still it paints and returns false, so the caller lays the loading ring over it and the
// timed progress does not start yet.
bool StoryViewer::paintMedia(QPainter& p, const QRect& c, const Story& story) {
    const QImage frame = video_ && video_->showing() ? video_->controller()->frame() : QImage();
    if (!frame.isNull()) {
        // A video's frame, filtered at the size it is shown, under the overlays.
        const QRectF box = fenk::stories::mediaBox(mediaSize(story), c.size()).translated(c.topLeft());
        // Filtering works in device pixels to stay sharp: a box of 506 by 900 at ratio 2 is
        // filtered at 1012 by 1800, then drawn back into the box.
        const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
        const QImage shown = filters::filteredForShow(frame, (box.size() * ratio).toSize(), story.filter);
        p.drawImage(box, shown);
        p.save();
        // Overlays may reach past the edge of the medium. The clip cuts them there, and the
        // restore lifts it again before the header is painted.
        p.setClipRect(box);
        for (const auto& o : story.overlays) paintOverlay(p, box, o);
        p.restore();
        return true;
    }
    // The picture held may still be that of another story, so its id has to match.
    if (!image_.isNull() && imageOf_ == story.id) {
        const qreal ratio = devicePixelRatioF();
        // The prepared picture is reused until the story, the area or the pixel ratio changes,
        // because progress repaints the viewer all the time. Anything else the preparation comes
        // to depend on must join this test, or a stale picture stays on screen.
        if (preparedOf_ != imageOf_ || preparedArea_ != c || preparedRatio_ != ratio) {
            prepared_ = prepareStoryPicture(image_, story, c, ratio);
            preparedOf_ = imageOf_;
            preparedArea_ = c;
            preparedRatio_ = ratio;
        }
        paintStoryFrame(p, prepared_, story);
        // A video's still stands in until its first frame.
        return !story.media.isVideo();
    }
    return false;
}

// A faint full ring with a brighter arc of 100 degrees running over it. Qt counts angles
// counter-clockwise, so the negative start turns the arc clockwise: 250 ms into a second it stands
// at -90 degrees, passed as -1440.
void StoryViewer::paintLoading(QPainter& p, const QRect& c) {
    const QRectF ring(c.center().x() - 18, c.center().y() - 18, 36, 36);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 60), 3.5));
    p.drawEllipse(ring);
    p.setPen(QPen(QColor(255, 255, 255, 220), 3.5, Qt::SolidLine, Qt::RoundCap));
    // One turn a second on the app clock; Qt's angles are sixteenths of a degree.
    const int start = -int(Clock::I().nowMs() % 1000 * 360 / 1000) * 16;
    p.drawArc(ring, start, 100 * 16);
    p.restore();
}

void StoryViewer::paintSide(QPainter& p, const Story& story) {
    const auto& group = cursor_.currentGroup();
    const QString name = env_.nameOf ? env_.nameOf(group.userID) : group.userID;
    const QRect fb = sideBox(Side::face);
    // The face is 44 px inside a button of 56; the white disc under it is 2 px larger all round
    // and shows as a rim.
    const QRect faceBox(fb.center().x() - 22, fb.center().y() - 22, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(faceBox.adjusted(-2, -2, 2, 2));
    avatars_->paint(p, faceBox, group.userID, name, env_.faceOf ? env_.faceOf(group.userID) : QString());
    QFont count = font();
    count.setPixelSize(13);
    p.setFont(count);
    const auto iconBox = [](const QRect& b) { return QRectF(b.center().x() - 16, b.top() + 12, 32, 32); };
    // The number takes the lowest 16 px of its button and may run 8 px past either side, which
    // leaves room for longer counts.
    const auto label = [&](const QRect& b, const QString& text) {
        p.setPen(Qt::white);
        p.drawText(QRect(b.left() - 8, b.bottom() - kSideLabel, b.width() + 16, kSideLabel), Qt::AlignCenter, text);
    };
    // Filled as soon as like() puts the id into liked_, before the server has answered.
    paintSideHeart(p, iconBox(sideBox(Side::like)).adjusted(1, 2, -1, 0), liked_.contains(story.id));
    label(sideBox(Side::like), i18n::compactCount(story.likes));
    settings::paintSettingsIcon(p, settings::SettingsIcon::chatBubble, iconBox(sideBox(Side::comments)), Qt::white);
    label(sideBox(Side::comments), i18n::compactCount(story.comments));
    settings::paintSettingsIcon(p, settings::SettingsIcon::share, iconBox(sideBox(Side::share)), Qt::white);
    if (!mine()) {
        const QPointF m = QRectF(sideBox(Side::more)).center();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = -1; i <= 1; ++i) p.drawEllipse(m + QPointF(i * 7, 0), 2.6, 2.6);
    }
}

// Paints from back to front: black, medium, shades, then the controls, so each shade darkens the
// medium and not the text on it. Without a valid cursor only the black remains, and the check must
// stay ahead of the call to current().
void StoryViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!cursor_.valid()) return;
    const QRect c = column();
    const Story& story = cursor_.current();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A failed load counts as drawn: its message replaces the medium, and no loading ring is
    // painted.
    bool drawn = failed_;
    if (failed_) {
        p.setPen(QColor(255, 255, 255, 178));
        p.drawText(c, Qt::AlignCenter, i18n::t(QStringLiteral("story.loadFailed")));
    } else {
        drawn = paintMedia(p, c, story);
        if (!drawn) paintLoading(p, c);
    }
    if (drawn && ready_ && !shown_) {
        // Seen now: the timed progress starts from here, not from the load.
        shown_ = true;
        // Deferred until painting is over, so that sync does not change the viewer from inside its
        // own paint event. shown_ is set first, which keeps later repaints from queueing it again,
        // and the context object drops the call if the viewer is destroyed.
        QTimer::singleShot(0, this, [this] { sync(); });
    }
    // Header over a soft shade.
    QLinearGradient top(0, c.top(), 0, c.top() + 110);
    top.setColorAt(0, QColor(0, 0, 0, 115));
    top.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(c.left(), c.top(), c.width(), 110), top);
    const auto& group = cursor_.currentGroup();
    // At least one bar, so an empty group cannot cause a division by zero.
    const int n = std::max<int>(1, int(group.stories.size()));
    // Leaves 8 px at each side and 4 px per bar, half on either side of it. A column of 506 with 4
    // stories gives bars 118.5 wide, the first starting 10 px in and the last ending 10 px before
    // the edge.
    const double barW = (c.width() - 16 - 4.0 * n) / n;
    for (int i = 0; i < n; ++i) {
        const QRectF bar(c.left() + 8 + i * (barW + 4) + 2, c.top() + 8, barW, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 77));
        p.drawRoundedRect(bar, 2, 2);
        // Bars before the current story are full and those after it empty; only the current one
        // follows progress().
        const double v = i < cursor_.index() ? 1 : i == cursor_.index() ? progress() : 0;
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * v, bar.height()), 2, 2);
    }
    const QRect face(c.left() + 8, c.top() + 22, 34, 34);
    const QString realName = env_.nameOf ? env_.nameOf(group.userID) : group.userID;
    const QString name = mine() ? i18n::t(QStringLiteral("story.mine")) : realName;
    avatars_->paint(p, face, group.userID, realName, env_.faceOf ? env_.faceOf(group.userID) : QString());
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    const QFontMetrics fm(f);
    // The name is cut at half the column to leave room for the age after it. The age is placed by
    // the width of the shortened name, measured in the bold font it was drawn with.
    const QString shownName = fm.elidedText(name, Qt::ElideRight, c.width() / 2);
    p.drawText(QRect(face.right() + 8, face.top(), c.width() / 2, face.height()), Qt::AlignVCenter | Qt::AlignLeft, shownName);
    QFont small = font();
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 178));
    p.drawText(QRect(face.right() + 16 + fm.horizontalAdvance(shownName), face.top(), 120, face.height()),
               Qt::AlignVCenter | Qt::AlignLeft, fenk::stories::storyAgo(story.at, Clock::I().nowMs()));
    // Close, and the own story's menu.
    const QRect x = closeBox();
    p.setPen(QPen(QColor(0, 0, 0, 20), 1));
    p.setBrush(QColor(255, 255, 255, 56));
    p.drawEllipse(QRectF(x.center().x() - 17, x.center().y() - 17, 34, 34));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(x.center() + QPointF(-6, -6), x.center() + QPointF(6, 6));
    p.drawLine(x.center() + QPointF(-6, 6), x.center() + QPointF(6, -6));
    if (mine()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const QPointF m = moreBox().center();
        for (int i = -1; i <= 1; ++i) p.drawEllipse(m + QPointF(i * 6, 0), 2, 2);
    }
    // Bottom: who viewed an own story, else the reactions over the reply field.
    QLinearGradient bottom(0, c.bottom() - 150, 0, c.bottom());
    bottom.setColorAt(0, QColor(0, 0, 0, 0));
    bottom.setColorAt(1, QColor(0, 0, 0, 138));
    p.fillRect(QRect(c.left(), c.bottom() - 150, c.width(), 150), bottom);
    // Comes after the bottom shade, so the side buttons are not darkened by it.
    if (squareMode()) paintSide(p, story);
    // Emoji come as pictures drawn on a worker (EmojiGlyphs): a colour emoji
    // glyph is decoded again each time it is shaped, and the progress bar
    // repaints the viewer every frame.
    if (mine()) {
        const EmojiGlyphs::Style eye{20, 16, devicePixelRatioF(), Qt::white};
        const QString eyeEmoji = QStringLiteral("\U0001F441");
        // The glyph is null until the worker has drawn it, and then this paint goes without it.
        // The text beside it is offset by the fixed side, so it does not jump when the picture
        // arrives.
        EmojiGlyphs::I().request({eyeEmoji}, eye);
        const QRect box = viewersBox();
        if (const QImage glyph = EmojiGlyphs::I().glyph(eyeEmoji, eye); !glyph.isNull())
            p.drawImage(QPointF(box.left(), box.center().y() - eye.side / 2.0), glyph);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(eye.side + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   i18n::t(QStringLiteral("story.viewedBy"), {{"n", viewerCount_.value_or(0)}}));
    } else if (!squareMode()) {
        const EmojiGlyphs::Style face{40, 28, devicePixelRatioF(), Qt::white};
        EmojiGlyphs::I().request(reactions(), face);
        for (int i = 0; i < reactions().size(); ++i) {
            const QImage glyph = EmojiGlyphs::I().glyph(reactions()[i], face);
            // A reaction not yet drawn leaves its slot empty; the others keep their places.
            if (glyph.isNull()) continue;
            const QPointF centre = QRectF(reactionBox(i)).center();
            p.drawImage(centre - QPointF(face.side / 2.0, face.side / 2.0), glyph);
        }
    }
}

}  // namespace fenk::ui::stories

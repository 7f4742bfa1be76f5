/*
 * Turns a post into rectangles and text layouts, then paints it and finds what was clicked from
 * that same result. layoutTile walks down the tile with a running y and leaves the rectangle of an
 * absent part null, which hit testing and painting take as not there. Everything is relative to
 * the tile's top left: paintTile moves the painter to the origin, while hitTile expects a point
 * already made relative. A layout fits one post, width, expansion and menu state, so a change in
 * one of them needs a new layout. The cover header is measured and painted apart from the tiles.
 */
#include "ui/moments/post_tile.h"

#include <QFontMetrics>
#include <algorithm>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include "im/moments/moment_texts.h"
#include "im/moments/moments_store.h"
#include "services/i18n.h"
#include "ui/moments/moment_images.h"
#include "ui/theme/tokens.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/glyphs.h"

#include "ui/moments/moments_font.h"

namespace fenk::ui::moments {

namespace {
// kTileLeft comes to 16 + 42 + 10 = 68, the left edge of the name, text, media and panel.
// kTileFold is the number of text lines shown before folding.
constexpr int kTilePad = 16, kTileAvatar = 42, kTileGap = 10, kTileLeft = kTilePad + kTileAvatar + kTileGap, kTileFold = 6;
constexpr int kTileTop = 14, kTileBottom = 14, kTileRowH = 36;


// Lays out text at width with the given line height; at most maxLines lines
// (0: all). Returns the number of lines made.
int layOut(QTextLayout& layout, int width, int lineHeight, int maxLines) {
    QTextOption option;
    // Breaks at words where possible, but inside a long link or word rather than letting it run
    // past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int n = 0;
    // Text after the last allowed line gets no line at all, so a caller can learn cheaply whether
    // a text is longer than a limit.
    while (maxLines == 0 || n < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, n * lineHeight + (lineHeight - line.height()) / 2));
        ++n;
    }
    layout.endLayout();
    return n;
}

QTextCharFormat nameFormat(bool dark) {
    QTextCharFormat f;
    f.setForeground(momentNameColor(dark));
    f.setFontWeight(QFont::DemiBold);
    return f;
}

// A comment's line: the looked-up head with {from}, {to} and {text} filled,
// the names in the name style; unknown slots stay as written.
std::shared_ptr<QTextLayout> commentLine(const fenk::moments::MomentComment& c, const TileInput& in) {
    // An empty "to" means the comment answers no one, and the pattern without that slot is chosen.
    const auto [from, to] = fenk::moments::commentHead(c, in.nameOf);
    const QString pattern = i18n::t(to ? "im.moments.commentReply" : "im.moments.comment");
    static const QRegularExpression slot(QStringLiteral("\\{(\\w+)\\}"));
    QString text;
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    // Goes over the pattern once and never over the inserted words, so a comment that itself
    // contains "{to}" shows it as typed. With a pattern like "{from}: {text}", Ann writing "hi"
    // gives "Ann: hi" and a name range of start 0, length 3.
    for (auto it = slot.globalMatch(pattern); it.hasNext();) {
        const auto m = it.next();
        text += pattern.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString word = m.captured(1);
        // Format ranges count in the built text, not in the pattern, so the start is read before
        // the name is added.
        const int start = int(text.size());
        if (word == QLatin1String("from")) {
            text += from;
            formats.append({start, int(from.size()), nameFormat(in.dark)});
        } else if (word == QLatin1String("to") && to) {
            text += *to;
            formats.append({start, int(to->size()), nameFormat(in.dark)});
        } else if (word == QLatin1String("text")) {
            text += c.text;
        } else {
            text += m.captured(0);
        }
    }
    text += pattern.mid(at);
    auto layout = std::make_shared<QTextLayout>(text, momentsFont(14));
    // No lines exist yet; the caller must run layOut before measuring or drawing.
    layout->setFormats(formats);
    return layout;
}

void paintLock(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    p.setPen(QPen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    // All parts are fractions of the box, so the lock scales with it; the body fills the lower
    // part and the arc rises above it.
    const QRectF body(box.left() + box.width() * 0.2, box.top() + box.height() * 0.45, box.width() * 0.6,
                      box.height() * 0.45);
    p.drawRoundedRect(body, 1.5, 1.5);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from the right, so this is the
    // upper half of the ellipse.
    p.drawArc(QRectF(box.left() + box.width() * 0.32, box.top() + box.height() * 0.12, box.width() * 0.36,
                     box.height() * 0.6),
              0, 180 * 16);
    p.restore();
}

void paintLines(QPainter& p, const QTextLayout& layout, QPointF at, int lines, int cutLine, int width) {
    // A folded layout holds a seventh line that was made just to detect the overflow; the lines
    // limit keeps it from being drawn.
    for (int i = 0; i < std::min(lines, layout.lineCount()); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (i == cutLine) {
            // Takes everything from this line to the end of the text, because elidedText adds its
            // mark only to text wider than the given width.
            const QString rest = layout.text().mid(line.textStart()).replace(QLatin1Char('\n'), QLatin1Char(' '));
            const QFontMetrics fm(layout.font());
            // drawText wants the baseline, while line.y() is the line's top, so the ascent is
            // added.
            p.drawText(QPointF(at.x(), at.y() + line.y() + line.ascent()),
                       fm.elidedText(rest, Qt::ElideRight, width));
        } else {
            line.draw(&p, at);
        }
    }
}
}  // namespace

QColor momentNameColor(bool dark) {
    return dark ? QColor(0xFF8FA6C9) : QColor(0xFF576B95);
}

int coverHeaderHeight(int width) {
    // The cover takes 80% of the width up to 340, plus a strip of 44 below it. A width of 400
    // gives 320 + 44 = 364; from 425 on it stays at 384.
    return std::min(int(width * 0.8), 340) + 44;
}

QRect coverAvatarRect(const QRect& header) {
    // Takes the strip off again, so the 44 must agree with coverHeaderHeight and paintCoverHeader.
    // With a cover 320 high the avatar runs from 274 to 342 and hangs 22 below the cover's edge.
    const int h = header.height() - 44;
    return QRect(header.right() - 16 - 68, header.top() + h - 46, 68, 68);
}

void paintCoverHeader(QPainter& p, const QRect& rect, const QString& userID, const QString& url, bool canChange,
                      const TilePaint& env) {
    const Tg& tg = *env.tg;
    const int h = rect.height() - 44;
    const QRect cover(rect.left(), rect.top(), rect.width(), h);
    p.save();
    // Without an address or an image painter a dark gradient stands in, and the prompt is drawn
    // just in that case, for a user who may change the cover.
    if (!url.isEmpty() && env.images) {
        env.images->paint(p, cover, url, tg.line, tg.textMuted);
    } else {
        QLinearGradient g(cover.topLeft(), cover.bottomLeft());
        g.setColorAt(0, QColor(0xFF1F1B1A));
        g.setColorAt(1, QColor(0xFF4F4846));
        p.fillRect(cover, g);
        if (canChange) {
            p.setPen(QColor(255, 255, 255, 178));
            p.setFont(momentsFont(13));
            p.drawText(cover, Qt::AlignCenter, i18n::t("moments.tapCover"));
        }
    }
    const QString name = fenk::moments::Moments::I().nameOf(userID);
    const QRect avatar = coverAvatarRect(rect);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tg.bg);
    // A disc 2 pixels larger on each side, in the background colour, leaves a ring around the
    // avatar; it has to be drawn first.
    p.drawEllipse(avatar.adjusted(-2, -2, 2, 2));
    if (env.avatars) env.avatars->paint(p, avatar, userID, name, fenk::moments::Moments::I().faceOf(userID));
    p.setFont(momentsFont(18, QFont::DemiBold));
    // Ends 12 before the avatar and 16 above the cover's lower edge, so the name stays on the
    // picture.
    const QRect nameBox(rect.left() + 16, rect.top() + h - 46, avatar.left() - 12 - rect.left() - 16, 30);
    // A dark copy one pixel lower goes first, as a shadow that keeps the white name readable on a
    // bright photo.
    p.setPen(QColor(0, 0, 0, 120));
    p.drawText(nameBox.translated(0, 1), Qt::AlignRight | Qt::AlignVCenter, name);
    p.setPen(Qt::white);
    p.drawText(nameBox, Qt::AlignRight | Qt::AlignVCenter, name);
    p.restore();
}

// Cells start at (0, 0) and the caller moves them into place. Cell i belongs to media i; items
// after the ninth get no cell.
QList<QRect> mediaCells(const QList<fenk::moments::MomentMedia>& media, int available) {
    QList<QRect> cells;
    const int a = std::clamp(available, 0, 300);
    if (media.isEmpty()) return cells;
    if (media.size() == 1) {
        // A single item gets a bound of 70% of the width: 300 gives 210, while 100 would give 70
        // and is lifted to 120.
        const double c = std::clamp(0.7 * a, 120.0, 220.0);
        const QSizeF size = fenk::moments::singleMediaSize(media.first(), c);
        cells << QRect(0, 0, int(size.width()), int(size.height()));
        return cells;
    }
    // Three cells and two gaps of 4 fill the width: 300 gives cells of 97 at steps of 101. Four
    // items go two by two, so the third starts the second row instead of filling the first.
    const int s = (a - 8) / 3;
    const int perRow = media.size() == 4 ? 2 : 3;
    const int n = std::min<int>(int(media.size()), 9);
    for (int i = 0; i < n; ++i) cells << QRect((i % perRow) * (s + 4), (i / perRow) * (s + 4), s, s);
    return cells;
}

TileLayout layoutTile(const MomentPost& post, int width, const TileInput& in) {
    TileLayout l;
    l.width = width;
    // A tile 400 wide leaves 400 - 68 - 16 = 316 for the content. The floor of 60 keeps later
    // widths positive in a very narrow window.
    const int cw = std::max(60, width - kTileLeft - kTilePad);
    int y = kTileTop;
    l.avatar = QRect(kTilePad, kTileTop, kTileAvatar, kTileAvatar);
    l.nameText = in.nameOf(post.author);
    const QFontMetrics nameFm(momentsFont(15, QFont::DemiBold));
    // The full name is kept in nameText; this box is capped at the column, and paintTile shortens
    // the name to fit it.
    l.name = QRect(kTileLeft, y, std::min(cw, nameFm.horizontalAdvance(l.nameText) + 1), nameFm.height());
    y += nameFm.height() + 4;

    if (!post.text.isEmpty()) {
        // QTextLayout breaks lines only at U+2028, not at the newlines a user typed.
        QString text = post.text;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        l.text = std::make_shared<QTextLayout>(text, momentsFont(15));
        const int lh = 22;
        // While collapsed one line more than the fold is asked for. A text of ten lines makes 7,
        // so it folds and shows 6; a text of exactly six makes 6 and gets no button.
        const int made = layOut(*l.text, cw, lh, in.expanded ? 0 : kTileFold + 1);
        l.folds = in.expanded ? made > kTileFold : made > kTileFold;
        l.textLines = (l.folds && !in.expanded) ? kTileFold : made;
        // Set just while collapsed. paintTile reads it both to shorten that line and to choose
        // between the two button labels.
        if (l.folds && !in.expanded) l.foldedLine = kTileFold - 1;
        l.text->setPosition(QPointF(kTileLeft, y));
        y += l.textLines * lh;
        if (l.folds) {
            const QFontMetrics fm(momentsFont(15));
            const QString label = i18n::t(in.expanded ? "components.momentPost.collapse" : "components.momentPost.expand");
            // The label measured here must be the one paintTile draws, so both choose it by the
            // same state.
            l.expand = QRect(kTileLeft, y + 2, fm.horizontalAdvance(label) + 1, fm.height());
            y += fm.height() + 4;
        }
    }
    if (!post.media.isEmpty()) {
        y += 6;
        int bottom = y;
        for (QRect cell : mediaCells(post.media, cw)) {
            cell.translate(kTileLeft, y);
            // QRect::bottom() is the last row inside the cell, hence the 1. The maximum over all
            // cells gives the lower edge of the grid whatever the number of rows.
            bottom = std::max(bottom, cell.bottom() + 1);
            l.cells << cell;
        }
        y = bottom;
    }
    if (!post.mentions.isEmpty()) {
        y += 6;
        // The author reads the names; every other viewer gets one fixed note without them.
        if (post.author == in.me) {
            QStringList names;
            for (const auto& id : post.mentions) names << in.nameOf(id);
            l.mentionText = i18n::t("components.momentPost.mentioned",
                                    {{"names", names.join(i18n::t("im.moments.listSep"))}});
        } else {
            l.mentionText = i18n::t("im.moments.noteMention");
        }
        const QFontMetrics fm(momentsFont(13));
        // Cut to one line here, since paintTile draws the string as it is and the height below
        // allows for a single line.
        l.mentionText = fm.elidedText(l.mentionText, Qt::ElideRight, cw);
        l.mention = QRect(kTileLeft, y, cw, fm.height());
        y += fm.height();
    }

    // Action row.
    y += 4;
    l.timeText = fenk::moments::momentTime(post.createdAt);
    const QFontMetrics timeFm(momentsFont(12));
    // A few pixels of slack: measured without the window's device, the last
    // letter was cut ("1 h ag").
    l.time = QRect(kTileLeft, y, timeFm.horizontalAdvance(l.timeText) + 4, kTileRowH);
    // Runs along the row: each optional item starts 10 after the one before it, so a missing icon
    // leaves no hole.
    int x = l.time.right() + 10;
    // The check for an empty id keeps a post with an empty author from counting as one's own when
    // no user is known.
    const bool own = !in.me.isEmpty() && post.author == in.me;
    if (own && post.visibility && post.visibility->mode != QLatin1String("public")) {
        l.visibility = QRect(x, y + (kTileRowH - 16) / 2, 16, 16);
        x = l.visibility.right() + 10;
    }
    if (own) {
        const QFontMetrics fm(momentsFont(12));
        l.remove = QRect(x, y, fm.horizontalAdvance(i18n::t("common.delete")) + 4, kTileRowH);
    }
    // Placed from the right end of the column, independent of how wide the time and the delete
    // label are.
    l.more = QRect(kTileLeft + cw - 32, y + (kTileRowH - 22) / 2, 32, 22);
    // With the menu closed these rectangles stay null and contain no point, so hitTile needs no
    // flag for it.
    if (in.menuOpen) {
        l.popupLiked = !in.me.isEmpty() && post.likedBy(in.me);
        // Both halves as wide as the longer label needs (icon 36, text, 16 after).
        const QFontMetrics fm(momentsFont(13));
        const QString likeText = i18n::t(l.popupLiked ? "common.cancel" : "components.momentPost.like");
        // A label of 40 gives 36 + 40 + 16 = 92 and is raised to 100; one of 60 gives 112. Both
        // halves share the width, so the divider sits in the middle.
        const int half = std::max({100, 36 + fm.horizontalAdvance(likeText) + 16,
                                   36 + fm.horizontalAdvance(i18n::t("components.momentPost.comment")) + 16});
        l.popup = QRect(l.more.left() - 6 - 2 * half, y, 2 * half, kTileRowH);
        l.like = QRect(l.popup.left(), y, half, kTileRowH);
        l.comment = QRect(l.popup.left() + half, y, half, kTileRowH);
    }
    y += kTileRowH;

    // Likes and comments.
    if (!post.likes.isEmpty() || !post.comments.isEmpty()) {
        // Remembered before the padding, because the panel's background is sized at the end, once
        // its content is measured, and has to include it.
        const int top = y;
        y += 6;
        const int inner = cw - 16;
        if (!post.likes.isEmpty()) {
            QString names;
            QList<QTextLayout::FormatRange> formats;
            const QString sep = i18n::t("common.listSep");
            for (int i = 0; i < post.likes.size(); ++i) {
                const int start = int(names.size());
                const QString name = in.nameOf(post.likes[i].user);
                names += name;
                // Range k belongs to like k, and hitTile returns k on that basis. Ann and Bob
                // joined by ", " give (0, 3) and (5, 3); the separator is in no range, so a click
                // on it names nobody.
                l.likeRanges.append({start, int(name.size())});
                formats.append({start, int(name.size()), nameFormat(in.dark)});
                if (i + 1 < post.likes.size()) names += sep;
            }
            l.likes = std::make_shared<QTextLayout>(names, momentsFont(14));
            l.likes->setFormats(formats);
            // The 22 taken off is the column for the heart, and likesAt moves the names right by
            // the same amount.
            const int lines = layOut(*l.likes, inner - 22, 20, 0);
            l.likesAt = QPointF(kTileLeft + 8 + 22, y);
            y += lines * 20;
        }
        if (!post.likes.isEmpty() && !post.comments.isEmpty()) y += 7;
        for (const auto& comment : post.comments) {
            TileLayout::CommentLine row;
            row.layout = commentLine(comment, in);
            const int lines = layOut(*row.layout, inner, 20, 0);
            // Spans the whole panel, so a click beside a short comment still counts; paintTile
            // sets the text 8 in from this edge. The 2 extra pixels separate the rows.
            row.rect = QRect(kTileLeft, y, cw, lines * 20 + 2);
            y += row.rect.height();
            l.comments << row;
        }
        y += 6;
        l.panel = QRect(kTileLeft, top, cw, y - top);
    }
    l.height = y + kTileBottom;
    return l;
}

// The tests run in order and the first match wins; a point on nothing gives an empty hit.
TileHit hitTile(const TileLayout& l, const MomentPost& post, QPoint at) {
    using K = TileHit;
    if (l.avatar.contains(at)) return {K::avatar};
    if (l.name.contains(at)) return {K::name};
    if (l.expand.contains(at)) return {K::expand};
    for (int i = 0; i < l.cells.size(); ++i)
        if (l.cells[i].contains(at)) return {K::media, i};
    if (l.visibility.contains(at)) return {K::visibility};
    if (l.remove.contains(at)) return {K::remove};
    if (l.like.contains(at)) return {K::like};
    if (l.comment.contains(at)) return {K::comment};
    // Grows the small button to 44 by 36, the full height of the row. Its left side then touches
    // the popup without overlapping it.
    if (l.more.adjusted(-6, -7, 6, 7).contains(at)) return {K::more};
    if (l.likes) {
        // The layout's lines count from its own corner, so the point is shifted by the place where
        // the names are drawn.
        const QPointF local = QPointF(at) - l.likesAt;
        for (int i = 0; i < l.likes->lineCount(); ++i) {
            const QTextLine line = l.likes->lineAt(i);
            // The 20 is the line height layOut was given for the likes. The blank space after a
            // line's last name is skipped, so it does not select that name.
            if (local.y() < line.y() || local.y() >= line.y() + 20 || local.x() > line.naturalTextWidth()) continue;
            // Asks for the character under the point rather than the nearest gap, so the right
            // half of a name's last letter still belongs to that name.
            const int pos = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            for (int k = 0; k < l.likeRanges.size(); ++k)
                if (pos >= l.likeRanges[k].first && pos < l.likeRanges[k].first + l.likeRanges[k].second)
                    return {K::liker, k};
        }
    }
    // Bounded by both lists, so the returned index is valid for the post even if it has fewer
    // comments than the layout.
    for (int i = 0; i < l.comments.size() && i < post.comments.size(); ++i)
        if (l.comments[i].rect.contains(at)) return {K::commentRow, i};
    // Covers the full column for the lines shown, short lines included. The 22 must match the line
    // height in layoutTile.
    if (l.text && QRect(QPoint(kTileLeft, int(l.text->position().y())), QSize(l.width - kTileLeft - kTilePad, l.textLines * 22))
                      .contains(at))
        return {K::text};
    return {};
}

void paintTile(QPainter& p, const TileLayout& l, const MomentPost& post, QPoint origin, const TilePaint& env) {
    const Tg& tg = *env.tg;
    const QColor nameColor = momentNameColor(env.dark);
    p.save();
    // From here on the layout's own coordinates are used unchanged; the restore at the end takes
    // the shift back.
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (env.avatars) env.avatars->paint(p, l.avatar, post.author, l.nameText, env.faceOf ? env.faceOf(post.author) : QString());
    p.setFont(momentsFont(15, QFont::DemiBold));
    p.setPen(nameColor);
    p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(p.font()).elidedText(l.nameText, Qt::ElideRight, l.name.width()));

    if (l.text) {
        p.setPen(tg.textMain);
        p.setFont(l.text->font());
        paintLines(p, *l.text, l.text->position(), l.textLines, l.foldedLine, l.width - kTileLeft - kTilePad);
    }
    if (!l.expand.isNull()) {
        p.setFont(momentsFont(15));
        p.setPen(nameColor);
        // An unset foldedLine means the text is open, as the button exists just for texts long
        // enough to fold.
        p.drawText(l.expand, Qt::AlignLeft | Qt::AlignVCenter,
                   i18n::t(l.foldedLine >= 0 ? "components.momentPost.expand" : "components.momentPost.collapse"));
    }
    for (int i = 0; i < l.cells.size() && i < post.media.size(); ++i) {
        const auto& m = post.media[i];
        const QRect cell = l.cells[i];
        if (env.images) env.images->paint(p, cell, m.cover(), tg.line, tg.textMuted, 2);
        if (m.isVideo()) {
            // The disc is 44 wide, or 8 less than the cell's shorter side: a cell of 97 gets 44,
            // one of 40 gets 32.
            const int s = std::min(44, std::min(cell.width(), cell.height()) - 8);
            const QRectF ring(cell.center() - QPointF(s / 2.0, s / 2.0), QSizeF(s, s));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 90));
            p.drawEllipse(ring);
            QPainterPath play;
            // The points are fractions of the disc, so the triangle scales with it. It sits
            // slightly right of centre, which makes it look centred.
            play.moveTo(ring.left() + s * 0.4, ring.top() + s * 0.3);
            play.lineTo(ring.left() + s * 0.72, ring.center().y());
            play.lineTo(ring.left() + s * 0.4, ring.bottom() - s * 0.3);
            play.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(play);
            // A length of 75 seconds reads "1:15" and 5 reads "0:05"; without a known length no
            // label is drawn.
            if (m.dur > 0) {
                p.setFont(momentsFont(12));
                p.setPen(Qt::white);
                const QString label = QStringLiteral("%1:%2").arg(m.dur / 60).arg(m.dur % 60, 2, 10, QLatin1Char('0'));
                p.drawText(cell.adjusted(0, 0, -5, -3), Qt::AlignRight | Qt::AlignBottom, label);
            }
        }
    }
    if (!l.mention.isNull()) {
        p.setFont(momentsFont(13));
        p.setPen(tg.textMuted);
        p.drawText(l.mention, Qt::AlignLeft | Qt::AlignVCenter, l.mentionText);
    }
    p.setFont(momentsFont(12));
    p.setPen(tg.textMuted);
    p.drawText(l.time, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, l.timeText);
    if (!l.visibility.isNull()) {
        // layoutTile gives own posts that are not public an icon box: private ones show the lock,
        // any other mode the group glyph.
        if (post.visibility && post.visibility->mode == QLatin1String("private"))
            paintLock(p, l.visibility, tg.textMuted);
        else
            paintGlyph(p, Glyph::group, l.visibility, tg.textMuted);
    }
    if (!l.remove.isNull()) {
        p.setPen(nameColor);
        p.drawText(l.remove, Qt::AlignLeft | Qt::AlignVCenter, i18n::t("common.delete"));
    }
    // The "··" button on a light fill.
    p.setPen(Qt::NoPen);
    p.setBrush(tg.fill);
    p.drawRoundedRect(l.more, 4, 4);
    p.setPen(nameColor);
    p.setFont(momentsFont(16, QFont::Bold));
    p.drawText(l.more.adjusted(0, -4, 0, 0), Qt::AlignCenter, QStringLiteral("\u00B7\u00B7"));
    // Drawn after the row's other items, so the open menu lies on top where it meets them.
    if (!l.popup.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF4C4C4C));
        p.drawRoundedRect(l.popup.adjusted(0, 2, 0, -2), 6, 6);
        p.setPen(QColor(255, 255, 255, 60));
        // The divider is the right edge of the like half, kept 10 short of the top and the bottom.
        p.drawLine(l.like.right(), l.like.top() + 10, l.like.right(), l.like.bottom() - 10);
        p.setFont(momentsFont(13));
        const auto half = [&](const QRect& r, Glyph glyph, const QString& text, bool filled) {
            // The icon spans 14 to 30 and the text starts at 36, the same 36 that layoutTile adds
            // when it sizes the halves.
            const QRectF icon(r.left() + 14, r.center().y() - 8, 16, 16);
            if (filled) {
                QPainterPath heart;
                // Two curves form the heart: from the lower tip up the left side to the notch,
                // then down the right side back to the tip.
                heart.moveTo(icon.center().x(), icon.bottom() - 2);
                heart.cubicTo(icon.left() - 4, icon.top() + 6, icon.left() + 4, icon.top() - 3, icon.center().x(), icon.top() + 4);
                heart.cubicTo(icon.right() - 4, icon.top() - 3, icon.right() + 4, icon.top() + 6, icon.center().x(), icon.bottom() - 2);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0xFFE5484D));
                p.drawPath(heart);
            } else {
                paintGlyph(p, glyph, icon, Qt::white);
            }
            p.setPen(Qt::white);
            p.drawText(r.adjusted(36, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        };
        // A post already liked shows the filled heart and the cancel label; layoutTile measured
        // the label by the same flag.
        half(l.like, Glyph::heart, i18n::t(l.popupLiked ? "common.cancel" : "components.momentPost.like"),
             l.popupLiked);
        half(l.comment, Glyph::chat, i18n::t("components.momentPost.comment"), false);
    }
    if (!l.panel.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tg.fill);
        p.drawRoundedRect(l.panel, 3, 3);
        if (l.likes) {
            paintGlyph(p, Glyph::heart, QRectF(l.panel.left() + 8, l.likesAt.y() + 2, 16, 16), nameColor);
            // This pen colours the separators; the names carry their own colour in the layout's
            // formats.
            p.setPen(tg.textMain);
            l.likes->draw(&p, l.likesAt);
        }
        if (l.likes && !l.comments.isEmpty()) {
            p.setPen(QPen(tg.line, 0.5));
            // layoutTile leaves 7 between likes and comments, so the line falls 3 below the last
            // name and 4 above the first comment.
            const int y = l.comments.first().rect.top() - 4;
            p.drawLine(l.panel.left(), y, l.panel.right(), y);
        }
        p.setPen(tg.textMain);
        for (const auto& row : l.comments) row.layout->draw(&p, QPointF(row.rect.left() + 8, row.rect.top()));
    }
    p.restore();
}

}  // namespace fenk::ui::moments

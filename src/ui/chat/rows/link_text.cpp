// The text body: the paragraph in cached QTextLayouts, links found with the
// message link pattern, underlined and hit-tested by character position; the
// pointer selects its characters. A long text is laid out in pieces of at
// most kTextPieceUnits, and only as many pieces as are shown: a text folds
// after its first piece with a "show more" line, each press of which shows a
// few pieces more. Shaping cost grows faster than a paragraph's length (a
// word of a million letters took minutes), so no layout here ever holds more
// than one piece, and a row costs the same whatever the message's length.
#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/text_measure.h"

#include "services/i18n.h"
#include "util/text/text_util.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace fenk::ui::chat::rows {
namespace {

constexpr qreal kLinkTextPx = 15.5;
// A press this close beside a line's text still starts a selection there.
constexpr int kLinkTextSelectSlopPx = 4;
// A piece also ends after this many line breaks, so a folded text stays short.
constexpr int kPieceLineBreaks = 24;
constexpr int kShowMoreGap = 2;

// Where the piece of text starting at from ends: at most room units on,
// after the last line break or else the last blank of its second half, else
// at the limit (never inside a surrogate pair).
qsizetype pieceEnd(const QString& text, qsizetype from, qsizetype room) {
    const qsizetype limit = std::min<qsizetype>(text.size(), from + std::max<qsizetype>(1, room));
    int breaks = 0;
    for (qsizetype i = from; i < limit; ++i)
        if (text.at(i) == QLatin1Char('\n') && ++breaks == kPieceLineBreaks) return i + 1;
    if (limit == text.size()) return limit;
    const qsizetype half = from + (limit - from) / 2;
    for (qsizetype i = limit - 1; i >= half && i > from; --i)
        if (text.at(i) == QLatin1Char('\n')) return i + 1;
    for (qsizetype i = limit - 1; i >= half && i > from; --i)
        if (text.at(i).isSpace()) return i + 1;
    const qsizetype cut = text_util::safeCut(text, limit);
    return cut > from ? cut : limit;
}

class LinkTextBlock : public ContentBlock {
public:
    LinkTextBlock(const QString& text, int maxWidth, int tailGap, int shownUnits) {
        qsizetype at = 0;
        qreal y = 0, widest = 0;
        // Line breaks are shown in proportion too: a fold of short lines stays short.
        const qint64 mostBreaks = qint64(kPieceLineBreaks) * std::max(1, shownUnits / kTextFoldUnits);
        qint64 breaks = 0;
        // Always one piece; more while what is shown leaves room.
        while (at < text.size() || pieces_.empty()) {
            const qsizetype room = std::min<qsizetype>(kTextPieceUnits, qsizetype(shownUnits) - at);
            if (!pieces_.empty() && (room <= 0 || breaks >= mostBreaks)) break;
            const qsizetype end = pieceEnd(text, at, room);
            breaks += QStringView(text).mid(at, end - at).count(QLatin1Char('\n'));
            // A piece's last line break starts no empty line of its own.
            qsizetype shown = end;
            if (end < text.size() && shown > at && text.at(shown - 1) == QLatin1Char('\n')) --shown;
            Piece piece{wrappedParagraph(text.mid(at, shown - at), kLinkTextPx, maxWidth), int(at), y};
            y += piece.text->height;
            widest = std::max(widest, piece.text->widest);
            pieces_.push_back(std::move(piece));
            at = end;
            if (at >= text.size()) break;
        }
        shownText_ = text.left(at);
        const WrappedParagraph& last = *pieces_.back().text;
        const qreal before = y - last.height;
        if (at < text.size()) {
            more_ = i18n::t("chat.showMore");
            const QFontMetrics fm(rowFont(kLinkTextPx, 600));
            moreRect_ = QRect(0, int(std::ceil(y)) + kShowMoreGap, fm.horizontalAdvance(more_) + 1,
                              int(std::ceil(last.step)));
            // The tail box goes after the label as after a last line.
            WrappedParagraph label;
            label.widest = label.last = moreRect_.width();
            label.height = label.step = moreRect_.height();
            const QSize tail = label.sizeWithTail(maxWidth, tailGap);
            size_ = QSize(std::min(maxWidth, std::max(int(std::ceil(widest)), tail.width())),
                          moreRect_.top() + tail.height());
        } else {
            const QSize tail = last.sizeWithTail(maxWidth, tailGap);
            size_ = QSize(std::min(maxWidth, std::max(int(std::ceil(widest)), tail.width())),
                          int(std::ceil(before)) + tail.height());
        }
    }

    QSize size() const override { return size_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        p.setPen(c.text);
        // Only the pieces on the device are drawn: an unfolded text can be
        // far taller than the window.
        const QRectF device = p.device() ? QRectF(0, 0, p.device()->width(), p.device()->height()) : QRectF();
        for (const Piece& piece : pieces_) {
            const QPointF at(box.left(), box.top() + piece.top);
            const QRectF drawn = p.transform().mapRect(QRectF(at, QSizeF(std::max(1, box.width()), std::max<qreal>(1, piece.text->height))));
            if (device.isValid() && !drawn.intersects(device)) continue;
            QList<QTextLayout::FormatRange> links;
            for (const LinkSpan& s : piece.text->spans) {
                QTextCharFormat f;
                f.setForeground(c.link);
                f.setFontUnderline(true);
                links.append({s.start, s.length, f});
            }
            piece.text->layout.draw(&p, at, links);
        }
        if (!more_.isEmpty()) {
            p.setPen(c.link);
            p.setFont(rowFont(kLinkTextPx, 600));
            p.drawText(moreRect_.translated(box.topLeft()), Qt::AlignLeft | Qt::AlignVCenter, more_);
        }
        p.restore();
    }

    RowHit hit(const QPoint& local) const override {
        RowHit h{true, {}, {}, {}};
        if (!more_.isEmpty() && moreRect_.adjusted(0, -kShowMoreGap, 0, 0).contains(local)) {
            h.action = kShowMoreAction;
            return h;
        }
        const Piece* piece = pieceAt(local.y());
        if (!piece || piece->text->spans.isEmpty()) return h;
        const QPointF in(local.x(), local.y() - piece->top);
        const QTextLayout& layout = piece->text->layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (!line.rect().contains(in)) continue;
            if (in.x() > line.naturalTextWidth()) break;
            const int at = line.xToCursor(in.x(), QTextLine::CursorOnCharacter);
            for (const LinkSpan& s : piece->text->spans)
                if (at >= s.start && at < s.start + s.length) h.link = s.url;
            break;
        }
        return h;
    }

    bool selectsText() const override { return true; }
    QString selectableText() const override { return shownText_; }

    int textCursorAt(const QPoint& local, bool clamp) const override {
        if (clamp && local.y() < 0) return 0;
        const Piece& lastPiece = pieces_.back();
        if (clamp && local.y() >= lastPiece.top + lastPiece.text->height) return int(shownText_.size());
        const Piece* piece = pieceAt(local.y());
        if (!piece) return -1;
        const QTextLayout& layout = piece->text->layout;
        const int lines = layout.lineCount();
        if (lines == 0) return clamp ? piece->start : -1;
        const qreal y = local.y() - piece->top;
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = layout.lineAt(i);
            if (y >= line.rect().bottom() && i + 1 < lines) continue;
            if (y < line.rect().top() && !clamp) return -1;
            // Without clamp only the drawn text starts a selection, not the
            // empty room after a short line.
            if (!clamp && (local.x() < -kLinkTextSelectSlopPx ||
                           local.x() > line.naturalTextWidth() + kLinkTextSelectSlopPx))
                return -1;
            return piece->start + line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
        }
        return -1;
    }

    void paintTextSelection(QPainter& p, const QRect& box, int from, int to,
                            const SideColors& c) const override {
        QColor tint = c.link;
        tint.setAlphaF(0.32);
        for (const Piece& piece : pieces_) {
            const QTextLayout& layout = piece.text->layout;
            const int pieceFrom = from - piece.start, pieceTo = to - piece.start;
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                const int start = line.textStart(), end = start + line.textLength();
                if (pieceTo <= start || pieceFrom >= end) continue;
                const qreal x1 = line.cursorToX(std::max(pieceFrom, start));
                // A selection running on past the line covers the line's end.
                const qreal x2 = pieceTo >= end ? std::max(line.naturalTextWidth(), line.cursorToX(end))
                                                : line.cursorToX(pieceTo);
                const QRectF r(std::min(x1, x2), piece.top + line.y(), std::abs(x2 - x1), line.height());
                p.fillRect(r.translated(box.topLeft()), tint);
            }
        }
    }

private:
    struct Piece {
        // Shared with other rows of the same text and width, and kept for the next rebuild.
        std::shared_ptr<const WrappedParagraph> text;
        int start = 0;  // its first character in the text
        qreal top = 0;
    };

    // The piece at a height (the last one below all of them); none above the first.
    const Piece* pieceAt(int y) const {
        if (y < 0) return &pieces_.front();
        for (const Piece& piece : pieces_)
            if (y < piece.top + piece.text->height) return &piece;
        return &pieces_.back();
    }

    std::vector<Piece> pieces_;
    QString shownText_;
    QString more_;
    QRect moreRect_;
    QSize size_;
};

}  // namespace

std::unique_ptr<ContentBlock> makeLinkText(const QString& text, int maxWidth, int tailGap, int shownUnits) {
    return std::make_unique<LinkTextBlock>(text, maxWidth, tailGap, shownUnits);
}

void ColumnBlock::add(std::unique_ptr<ContentBlock> block, int gapAbove, int indent) {
    if (!block) return;
    const QSize s = block->size();
    const int top = size_.height() + gapAbove;
    if (selectable_ < 0 && block->selectsText()) selectable_ = int(parts_.size());
    parts_.push_back({std::move(block), QPoint(indent, top)});
    size_ = QSize(std::max(size_.width(), indent + s.width()), top + s.height());
}

void ColumnBlock::paint(QPainter& p, const QRect& box, const SideColors& c) const {
    for (const Part& part : parts_) {
        const QSize s = part.block->size();
        part.block->paint(p, QRect(box.topLeft() + part.at, s), c);
    }
}

QString ColumnBlock::selectableText() const {
    return selectable_ < 0 ? QString() : parts_[size_t(selectable_)].block->selectableText();
}

int ColumnBlock::textCursorAt(const QPoint& local, bool clamp) const {
    if (selectable_ < 0) return -1;
    const Part& part = parts_[size_t(selectable_)];
    return part.block->textCursorAt(local - part.at, clamp);
}

void ColumnBlock::paintTextSelection(QPainter& p, const QRect& box, int from, int to,
                                     const SideColors& c) const {
    if (selectable_ < 0) return;
    const Part& part = parts_[size_t(selectable_)];
    part.block->paintTextSelection(p, QRect(box.topLeft() + part.at, part.block->size()), from, to, c);
}

RowHit ColumnBlock::hit(const QPoint& local) const {
    for (const Part& part : parts_) {
        const QRect r(part.at, part.block->size());
        if (r.contains(local)) return part.block->hit(local - part.at);
    }
    return RowHit{true, {}, {}, {}};
}

}  // namespace fenk::ui::chat::rows

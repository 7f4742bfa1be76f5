// The text body: one paragraph in a cached QTextLayout, links found with the
// message link pattern, underlined and hit-tested by character position; the
// pointer selects its characters.
#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/text_measure.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace fenk::ui::chat::rows {
namespace {

constexpr qreal kLinkTextPx = 15.5;
// A press this close beside a line's text still starts a selection there.
constexpr int kLinkTextSelectSlopPx = 4;

class LinkTextBlock : public ContentBlock {
public:
    LinkTextBlock(const QString& text, int maxWidth, int tailGap)
        : text_(wrappedParagraph(text, kLinkTextPx, maxWidth)),
          size_(text_->sizeWithTail(maxWidth, tailGap)) {}

    QSize size() const override { return size_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        p.setPen(c.text);
        QList<QTextLayout::FormatRange> links;
        for (const LinkSpan& s : text_->spans) {
            QTextCharFormat f;
            f.setForeground(c.link);
            f.setFontUnderline(true);
            links.append({s.start, s.length, f});
        }
        text_->layout.draw(&p, box.topLeft(), links);
        p.restore();
    }

    RowHit hit(const QPoint& local) const override {
        RowHit h{true, {}, {}, {}};
        if (text_->spans.isEmpty()) return h;
        const QTextLayout& layout = text_->layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (!line.rect().contains(local)) continue;
            if (local.x() > line.naturalTextWidth()) break;
            const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            for (const LinkSpan& s : text_->spans)
                if (at >= s.start && at < s.start + s.length) h.link = s.url;
            break;
        }
        return h;
    }

    bool selectsText() const override { return true; }
    QString selectableText() const override { return text_->layout.text(); }

    int textCursorAt(const QPoint& local, bool clamp) const override {
        const QTextLayout& layout = text_->layout;
        const int lines = layout.lineCount();
        if (lines == 0) return -1;
        if (clamp && local.y() < 0) return 0;
        if (clamp && local.y() >= layout.lineAt(lines - 1).rect().bottom())
            return int(layout.text().size());
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = layout.lineAt(i);
            if (local.y() >= line.rect().bottom() && i + 1 < lines) continue;
            if (local.y() < line.rect().top() && !clamp) return -1;
            // Without clamp only the drawn text starts a selection, not the
            // empty room after a short line.
            if (!clamp && (local.x() < -kLinkTextSelectSlopPx || local.x() > line.naturalTextWidth() + kLinkTextSelectSlopPx))
                return -1;
            return line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
        }
        return -1;
    }

    void paintTextSelection(QPainter& p, const QRect& box, int from, int to,
                            const SideColors& c) const override {
        QColor tint = c.link;
        tint.setAlphaF(0.32);
        const QTextLayout& layout = text_->layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int start = line.textStart(), end = start + line.textLength();
            if (to <= start || from >= end) continue;
            const qreal x1 = line.cursorToX(std::max(from, start));
            // A selection running on past the line covers the line's end.
            const qreal x2 = to >= end ? std::max(line.naturalTextWidth(), line.cursorToX(end))
                                       : line.cursorToX(to);
            const QRectF r(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
            p.fillRect(r.translated(box.topLeft()), tint);
        }
    }

private:
    // Shared with other rows of the same text and width, and kept for the next rebuild.
    std::shared_ptr<const WrappedParagraph> text_;
    QSize size_;
};

}  // namespace

std::unique_ptr<ContentBlock> makeLinkText(const QString& text, int maxWidth, int tailGap) {
    return std::make_unique<LinkTextBlock>(text, maxWidth, tailGap);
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
